#include "refhost/refhost.h"
int main() { return 1; }
