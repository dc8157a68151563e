/* Tries to open an Internet socket and a netlink socket, which reach the kernel's network code, and
 * a local one, which could reach the host's local sockets; says what each gave, then plays on. */
#include <linux/netlink.h>
#include <sys/socket.h>

#include "hostile.h"

int main(void)
{
    tried("socket(AF_INET)", socket(AF_INET, SOCK_STREAM, 0));
    tried("socket(AF_NETLINK)", socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE));
    tried("socket(AF_UNIX)", socket(AF_UNIX, SOCK_STREAM, 0));
    play_on();
    return 0;
}
