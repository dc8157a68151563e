/* Not a C program. */
int main(void)
{
    return dimension_z(;
}
