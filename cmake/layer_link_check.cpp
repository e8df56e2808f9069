// The program that each layer's library is linked into whole, with only the layers below it (see
// CMakeLists.txt): it does nothing; that it links is the check.
int main() {
    return 0;
}
