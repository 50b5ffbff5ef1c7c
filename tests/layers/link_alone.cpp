// Links a layer's whole library; the build is the check, the run only proves it started.
int main() {
    return 0;
}
