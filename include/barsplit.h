/* barsplit player interface: the three calls a player program makes, shared by the judge library
 * (barsplit_c.o, barsplit_cpp.o) and the practice library (test_barsplit_c.o, test_barsplit_cpp.o).
 *
 * C programs get C linkage. C++ programs get C++ linkage by default; define BARSPLIT_C_LINKAGE before
 * including this header to call the C linkage build (barsplit_c.o, test_barsplit_c.o) from C++. */
#ifndef BARSPLIT_H
#define BARSPLIT_H

/* The direction of a cut: vertical cuts across x (x changes), horizontal cuts across y. */
#ifdef __cplusplus
/* A fixed underlying type makes every int a valid value, so a cast of any int is well defined. */
enum __direction : int { vertical = 0, horizontal = 1 };
#else
typedef enum __direction { vertical = 0, horizontal = 1 } __direction;
#endif

#if defined(__cplusplus) && defined(BARSPLIT_C_LINKAGE)
extern "C" {
#endif

/* The current x dimension of the rectangle. The first call of any function reads the game's start. */
int dimension_x(void);

/* The current y dimension of the rectangle. */
int dimension_y(void);

/* Cut the rectangle at `position` across the dimension that `direction` names; the larger piece stays.
 * The cut is legal when 0 < position < that dimension. A call that returns means the game goes on and
 * the opponent has answered: ask dimension_x and dimension_y again for the new rectangle. A call that
 * decides the game (a win, a loss, an illegal move) never returns. */
void cut(__direction direction, int position);

#if defined(__cplusplus) && defined(BARSPLIT_C_LINKAGE)
}
#endif

#endif
