/* The baseline call: a function that does nothing, in a file of its own so that it cannot be inlined. */
void empty_call(void)
{
}
