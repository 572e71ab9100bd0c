// Makes the precompiled header that every test program uses.
int main() { return 0; }
