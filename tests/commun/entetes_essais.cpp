// Nothing to run: this program only makes the precompiled headers that the
// JUCE-using test executables share.
int main()
{
    return 0;
}
