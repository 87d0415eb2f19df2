; A stand-in for the network's DOS sender, HERALD.EXE, built as a real MZ executable.
;
; Run as "HERALD.EXE <file> <network directory>", it reads the job ORB$$$$$.TMP from the
; network directory named by its second argument (the packet header, as many destination
; nodes as the header's list length says and the 208-byte request record) and appends what
; it saw to SENDER.OUT in the same directory:
;
;   "JOB!", the number of job bytes read (16-bit), the result of locking the job (16-bit:
;   0 locked, else the DOS error), the result of opening it (16-bit: 0 opened, else the
;   DOS error), the result of opening the sent file named by the first argument (16-bit,
;   the same way) and its size (32-bit), the current directory as "X:\PATH" in 67 bytes,
;   the command tail (its length byte and 127 bytes), the job bytes read.
;
; The job is opened with deny-all sharing and locked as a whole, as a careful DOS program
; would. HERALD.RC in the current directory chooses the ending: decimal digits give the
; exit code (none: 0); "H" hangs forever; "W" creates LOCKED.NOW once the job is locked and
; holds the job open and locked for about two seconds before it goes on.

bits 16

section header start=0
        db 'MZ'
        dw (image_end - start + 32) % 512           ; bytes in the last page
        dw (image_end - start + 32 + 511) / 512     ; pages
        dw 0                                ; relocations
        dw 2                                ; header paragraphs
        dw 0x1000                           ; paragraphs needed beyond the image
        dw 0xFFFF                           ; paragraphs wanted
        dw 0                                ; SS, relative to the image
        dw 0xFFFE                           ; SP
        dw 0                                ; checksum
        dw start                            ; IP
        dw 0                                ; CS, relative to the image
        dw 0x1C                             ; relocation table
        dw 0                                ; overlay
        times 32 - ($ - $$) db 0

section code start=32 vstart=0

start:
        mov ax, cs
        mov ds, ax
        ; The command tail, from the PSP (ES on entry).
        mov si, 0x80
        mov di, tail
        mov cx, 128
.copy:  mov al, [es:si]
        mov [di], al
        inc si
        inc di
        loop .copy
        mov ax, ds
        mov es, ax

        ; The current directory as X:\PATH.
        mov ah, 0x19
        int 0x21
        add al, 'A'
        mov [current_dir], al
        mov byte [current_dir + 1], ':'
        mov byte [current_dir + 2], '\'
        mov ah, 0x47
        xor dl, dl
        mov si, current_dir + 3
        int 0x21

        ; The sent file's path, the first word of the tail; the job's path, the second
        ; followed by ORB$$$$$.TMP.
        mov si, tail + 1
        call skip_blanks
        mov di, file_path
.file:  mov al, [si]
        cmp al, ' '
        jbe .file_end
        mov [di], al
        inc si
        inc di
        jmp .file
.file_end:
        call skip_blanks
        mov di, job_path
.arg:   mov al, [si]
        cmp al, ' '
        jbe .arg_end
        mov [di], al
        inc si
        inc di
        jmp .arg
.arg_end:
        mov si, job_name
.name:  lodsb
        stosb
        or al, al
        jnz .name
        ; The result file's path beside it.
        mov si, job_path
        mov di, out_path
.out:   lodsb
        stosb
        or al, al
        jnz .out
        sub di, 13                          ; back over "ORB$$$$$.TMP" and its NUL
        mov si, out_name
.out2:  lodsb
        stosb
        or al, al
        jnz .out2

        call read_ending
        call measure_file

        ; Open the job, deny-all, read-only, and lock it whole.
        mov ax, 0x3D10
        mov dx, job_path
        int 0x21
        jnc .opened
        mov [open_result], ax
        jmp .write
.opened:
        mov [handle], ax
        mov ax, 0x5C00
        mov bx, [handle]
        xor cx, cx
        xor dx, dx
        xor si, si
        mov di, 0xFFFF
        int 0x21
        jc .lock_failed
        xor ax, ax
.lock_failed:
        mov [lock_result], ax

        cmp byte [ending], 'W'
        jne .read
        mov ah, 0x3C
        xor cx, cx
        mov dx, marker_name
        int 0x21
        jc .wait
        mov bx, ax
        mov ah, 0x3E
        int 0x21
.wait:  call wait_two_seconds

.read:  mov dx, job
        mov cx, 24
        call read_job
        mov cx, [job + 12]
        cmp cx, 100
        jbe .list
        mov cx, 100
.list:  shl cx, 1
        mov dx, job + 24
        add dx, cx
        push dx
        mov dx, job + 24
        call read_job
        pop dx
        mov cx, 208
        call read_job
        mov ax, 0x5C01
        mov bx, [handle]
        xor cx, cx
        xor dx, dx
        xor si, si
        mov di, 0xFFFF
        int 0x21
        mov ah, 0x3E
        mov bx, [handle]
        int 0x21

.write: ; Append the record to SENDER.OUT.
        mov ax, 0x3D01
        mov dx, out_path
        int 0x21
        jnc .append
        mov ah, 0x3C
        xor cx, cx
        mov dx, out_path
        int 0x21
        jc .report
.append:
        mov bx, ax
        mov ax, 0x4202
        xor cx, cx
        xor dx, dx
        int 0x21
        mov ah, 0x40
        mov cx, job - record
        add cx, [job_length]
        mov dx, record
        int 0x21
        mov ah, 0x3E
        int 0x21

.report:
        mov ah, 0x09
        mov dx, said
        int 0x21
        cmp byte [ending], 'H'
        jne .exit
.hang:  jmp .hang
.exit:  mov ah, 0x4C
        mov al, [exit_code]
        int 0x21

; Reads CX bytes of the job to DX, adding what came to job_length.
read_job:
        mov ah, 0x3F
        mov bx, [handle]
        int 0x21
        jc .done
        add [job_length], ax
.done:  ret

; Opens the sent file read-only and takes its size.
measure_file:
        mov ax, 0x3D00
        mov dx, file_path
        int 0x21
        jnc .opened
        mov [file_result], ax
        ret
.opened:
        mov bx, ax
        mov ax, 0x4202
        xor cx, cx
        xor dx, dx
        int 0x21
        mov [file_size], ax
        mov [file_size + 2], dx
        mov ah, 0x3E
        int 0x21
        ret

; HERALD.RC: digits give the exit code, H or W the ending.
read_ending:
        mov ax, 0x3D00
        mov dx, rc_name
        int 0x21
        jc .none
        mov bx, ax
        mov ah, 0x3F
        mov cx, 8
        mov dx, rc_text
        int 0x21
        mov ah, 0x3E
        int 0x21
        mov si, rc_text
        mov al, [si]
        cmp al, 'A'
        jb .digits
        mov [ending], al
        ret
.digits:
        xor bx, bx
.digit: mov al, [si]
        sub al, '0'
        cmp al, 9
        ja .end
        imul bx, bx, 10
        xor ah, ah
        add bx, ax
        inc si
        jmp .digit
.end:   mov [exit_code], bl
.none:  ret

skip_blanks:
        cmp byte [si], ' '
        jne .done
        inc si
        jmp skip_blanks
.done:  ret

skip_word:
        cmp byte [si], ' '
        jbe .done
        inc si
        jmp skip_word
.done:  ret

; About two seconds by the BIOS tick count (18.2 ticks a second).
wait_two_seconds:
        xor ah, ah
        int 0x1A
        mov bx, dx
.tick:  xor ah, ah
        int 0x1A
        mov ax, dx
        sub ax, bx
        cmp ax, 37
        jb .tick
        ret

job_name    db 'ORB$$$$$.TMP', 0
out_name    db 'SENDER.OUT', 0
rc_name     db 'HERALD.RC', 0
marker_name db 'LOCKED.NOW', 0
said        db 'HERALD (stand-in): job read', 13, 10, '$'
exit_code   db 0
ending      db 0
handle      dw 0

record:
            db 'JOB!'
job_length  dw 0
lock_result dw 0
open_result dw 0
file_result dw 0
file_size   dd 0
current_dir         times 67 db 0
tail        times 128 db 0
job         times 24 + 200 + 208 db 0

rc_text     times 8 db 0
file_path   times 140 db 0
job_path    times 140 db 0
out_path    times 140 db 0
image_end:
