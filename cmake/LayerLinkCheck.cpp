// Linked with the whole of one layer's library and only the libraries that layer may use:
// the program links only when no object of the layer calls into a layer above it. It is
// built, never run.
int main() {
    return 0;
}
