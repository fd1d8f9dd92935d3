; The boot program of a disk's master boot record.
;
; The BIOS loads the MBR sector to 0000:7C00 and jumps to it with DL = the
; drive it booted from. This program moves itself to 0000:0600, picks the
; active entry of the partition table, loads that partition's first sector to
; 0000:7C00 and jumps to it the way a partition boot sector expects to be
; started: CS:IP = 0000:7C00, DL = boot drive, DS:SI = the active entry (in
; the moved copy of the table, which stays intact).
;
; It occupies only the first 440 bytes of the sector: the disk signature at
; 440 and the table at 446 belong to the disk, not to this program. The build
; refuses an assembled program longer than that.

        bits 16
        cpu 8086                ; nothing beyond the 8086, so it runs on any PC
        org 0x0600

RELOC           equ 0x0600      ; where the program runs after moving itself
LOAD            equ 0x7C00      ; where the BIOS put us, and where the partition sector goes
TABLE           equ RELOC + 446 ; the partition table in the moved copy
ENTRY_SIZE      equ 16
ACTIVE          equ 0x80
READ_TRIES      equ 5           ; reads tried before giving up, a disk reset between two

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, LOAD            ; the stack grows down from below the load address
        mov ds, ax
        mov es, ax
        sti
        cld
        mov si, LOAD
        mov di, RELOC
        mov cx, 256
        rep movsw
        jmp 0:relocated         ; continue in the copy: 0000:7C00 is about to be overwritten

relocated:
        mov [boot_drive], dl

        ; Exactly one entry may be active; a boot flag other than 0x00 or 0x80
        ; means the table is not one we can trust.
        mov si, TABLE
        xor bx, bx              ; the active entry found so far, 0 for none
        mov cx, 4
.scan:
        mov al, [si]
        cmp al, ACTIVE
        je .active
        test al, al
        jnz invalid_table
        jmp short .next
.active:
        test bx, bx
        jnz invalid_table       ; a second active entry
        mov bx, si
.next:
        add si, ENTRY_SIZE
        loop .scan
        test bx, bx
        jz no_active
        mov [active_entry], bx

        ; Service 0x41 tells whether the drive has the extended services; the
        ; packet interface (CX bit 0) gives service 0x42, the read by LBA.
        mov ah, 0x41
        mov bx, 0x55AA
        mov dl, [boot_drive]
        int 0x13
        jc .no_ext
        cmp bx, 0xAA55
        jne .no_ext
        test cl, 1
        jz .no_ext
        mov byte [use_ext], 1
.no_ext:

        mov byte [tries_left], READ_TRIES
read_sector:
        mov si, [active_entry]
        cmp byte [use_ext], 0
        je .chs
        ; The packet's block count is written back by the BIOS on a failed
        ; read, so the whole packet is filled again for every try.
        mov ax, [si + 8]        ; StartLba, low word
        mov [packet_lba], ax
        mov ax, [si + 10]       ; StartLba, high word
        mov [packet_lba + 2], ax
        mov word [packet_count], 1
        mov si, packet
        mov ah, 0x42
        mov dl, [boot_drive]
        int 0x13
        jnc loaded
        jmp short .failed
.chs:
        ; Cylinder 1023 is the marker of an address that CHS cannot express
        ; (FE FF FF); without the extended read that sector cannot be reached,
        ; and reading the sector the marker names would start the wrong code.
        mov al, [si + 2]
        and al, 0xC0
        cmp al, 0xC0
        jne .chs_read
        cmp byte [si + 3], 0xFF
        je load_error
.chs_read:
        mov dh, [si + 1]        ; head
        mov cx, [si + 2]        ; CL = sector and cylinder bits 8-9, CH = cylinder bits 0-7
        mov bx, LOAD            ; ES:BX = 0000:7C00
        mov ax, 0x0201          ; read one sector
        mov dl, [boot_drive]
        int 0x13
        jnc loaded
.failed:
        dec byte [tries_left]
        jz load_error
        xor ah, ah              ; reset the disk system before the next try
        mov dl, [boot_drive]
        int 0x13
        jmp short read_sector

loaded:
        cmp word [LOAD + 510], 0xAA55
        jne missing_os
        mov si, [active_entry]
        mov dl, [boot_drive]
        jmp 0:LOAD

invalid_table:
        mov si, msg_invalid
        jmp short show
no_active:
        mov si, msg_no_active
        jmp short show
load_error:
        mov si, msg_load_error
        jmp short show
missing_os:
        mov si, msg_missing

; Writes the zero-terminated text at DS:SI through the BIOS teletype service,
; then waits for a reset with interrupts on (so Ctrl+Alt+Del still works).
show:
        lodsb
        test al, al
        jz .wait
        mov ah, 0x0E
        mov bx, 0x0007          ; page 0, light grey
        int 0x10
        jmp short show
.wait:
        hlt
        jmp short .wait

msg_invalid     db "Invalid partition table", 0
msg_no_active   db "No active partition", 0
msg_load_error  db "Error loading operating system", 0
msg_missing     db "Missing operating system", 0

; The disk address packet of service 0x42: one sector to 0000:7C00.
packet          db 16, 0
packet_count    dw 1
                dw LOAD, 0
packet_lba      dw 0, 0, 0, 0

boot_drive      db 0
use_ext         db 0
tries_left      db 0
active_entry    dw 0
