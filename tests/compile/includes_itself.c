/* Includes itself twice at every depth: the preprocessor's work doubles with each level, and the
 * compile goes on until a limit ends it. */
#include __FILE__
#include __FILE__
