// Nothing runs: the programs around this file only prove that each library links with what
// it declares.
int main() {
  return 0;
}
