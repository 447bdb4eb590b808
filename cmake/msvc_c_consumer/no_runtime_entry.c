/* The start of a program built without Microsoft's C runtime (Debian has none): its own entry
 * point runs main and ends through msvcrt.dll's exit, which flushes printf's output. */

int main(void);
void __cdecl exit(int status);

/* Tells the linker floating point is used; the runtime defines it otherwise. */
int _fltused = 0;

void __cdecl ZtConsumerEntry(void);

void __cdecl ZtConsumerEntry(void)
{
    exit(main());
}
