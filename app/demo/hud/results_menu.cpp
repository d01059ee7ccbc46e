// The records of the types that results_menu.h declares.
#include "hud/results_menu.h"

tqREGISTER_TYPE(tavik::ResultsData);
tqREGISTER_TYPE(tavik::ResultsDataTimeTrial);
tqREGISTER_TYPE(tavik::ResultsDataCapture);
