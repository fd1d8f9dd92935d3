; A partition boot sector for the boot tests. It checks what a partition boot
; sector is promised when it is started (DL = the boot drive 0x80, DS:SI = the
; active entry) and ends the virtual machine through QEMU's isa-debug-exit
; port; QEMU then exits with (value << 1) | 1.
;
; The test writes the 16 bytes of the entry it expects to be handed at
; offset EXPECTED_AT of this sector.

        bits 16
        cpu 8086
        org 0x7C00

EXIT_PORT       equ 0xF4
RUN_OK          equ 0x10        ; QEMU exit code 33
BAD_DRIVE       equ 0x11        ; 35
BAD_ENTRY       equ 0x12        ; 37
EXPECTED_AT     equ 0x100

start:
        cld
        xor ax, ax
        mov es, ax
        mov al, BAD_DRIVE
        cmp dl, 0x80
        jne finish
        mov di, expected        ; ES:DI = the expected entry, DS:SI = the one handed over
        mov cx, 16
        repe cmpsb
        mov al, BAD_ENTRY
        jne finish
        mov al, RUN_OK
finish:
        mov dx, EXIT_PORT
        out dx, al
.stop:                          ; not reached when the exit device is there
        cli
        hlt
        jmp short .stop

        times EXPECTED_AT - ($ - $$) db 0
expected:
        times 16 db 0

        times 510 - ($ - $$) db 0
        dw 0xAA55
