/* The whole code of a fixture plug-in: an entry point that does nothing. */
int __stdcall entry(void* a, unsigned b, void* c) {
  (void)a;
  (void)b;
  (void)c;
  return 1;
}
