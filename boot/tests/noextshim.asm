; A first MBR for the boot tests that makes the BIOS look like one without the
; extended disk services: it hooks INT 13h so that services 0x41 and 0x42
; fail, optionally fails the first CHS reads (service 0x02) to exercise the
; retries, then loads the MBR under test from the disk's second sector to
; 0000:7C00 and starts it as the BIOS would, with DL = the boot drive. A read
; that follows a failed one without a disk reset (service 0x00) between them
; ends QEMU with its own code.
;
; The test sets the number of CHS reads to fail at offset FAILING_READS_AT.

        bits 16
        cpu 8086
        org 0x7C00

HOOK_SEG        equ 0x8000      ; the shim lives on at 8000:7C00, out of everyone's way
EXIT_PORT       equ 0xF4
SHIM_FAILED     equ 0x13        ; QEMU exit code 39: the MBR under test could not be loaded
NO_RESET        equ 0x14        ; 41: a read retried without a reset
FAILING_READS_AT equ 0x1F0

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        sti
        cld
        mov [boot_drive], dl
        mov ax, HOOK_SEG
        mov es, ax
        mov si, 0x7C00
        mov di, si
        mov cx, 256
        rep movsw

        cli
        mov ax, [0x13 * 4]
        mov [es:old_int13], ax
        mov ax, [0x13 * 4 + 2]
        mov [es:old_int13 + 2], ax
        mov word [0x13 * 4], int13_hook
        mov word [0x13 * 4 + 2], HOOK_SEG
        sti
        jmp HOOK_SEG:in_copy

in_copy:
        xor ax, ax
        mov es, ax
        mov bx, 0x7C00          ; ES:BX = 0000:7C00
        mov ax, 0x0201          ; one sector
        mov cx, 0x0002          ; cylinder 0, sector 2
        xor dh, dh              ; head 0
        mov dl, [cs:boot_drive]
        pushf                   ; the BIOS's own service, past the hook
        call far [cs:old_int13]
        jc .failed
        mov dl, [cs:boot_drive]
        jmp 0:0x7C00
.failed:
        mov al, SHIM_FAILED
        mov dx, EXIT_PORT
        out dx, al
.stop:
        cli
        hlt
        jmp short .stop

int13_hook:
        test ah, ah
        jnz .not_reset
        mov byte [cs:need_reset], 0
        jmp short .bios
.not_reset:
        cmp ah, 0x41
        je .unsupported
        cmp ah, 0x42
        je .unsupported
        cmp ah, 0x02
        jne .bios
        cmp byte [cs:need_reset], 0
        jne .no_reset
        cmp byte [cs:failing_reads], 0
        je .bios
        dec byte [cs:failing_reads]
        mov byte [cs:need_reset], 1
        mov ax, 0x0400          ; sector not found, nothing read
        jmp short .fail
.unsupported:
        mov ah, 0x01            ; invalid function
.fail:
        stc
        sti
        retf 2                  ; return with these flags, not the caller's
.bios:
        jmp far [cs:old_int13]
.no_reset:
        mov al, NO_RESET
        mov dx, EXIT_PORT
        out dx, al
        jmp short .no_reset

boot_drive      db 0
need_reset      db 0            ; a read failed, and no reset came since
old_int13       dw 0, 0

        times FAILING_READS_AT - ($ - $$) db 0
failing_reads   db 0

        times 510 - ($ - $$) db 0
        dw 0xAA55
