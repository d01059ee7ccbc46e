// The records of the types that bind_fixture.h declares.
#include "core/bind_fixture.h"

tqREGISTER_TYPE(tavik::test::Node);
tqREGISTER_TYPE((tavik::test::Duo<tavik::u8, tavik::u16>));
tqREGISTER_TYPE(tavik::test::Wide);
tqREGISTER_TYPE(tavik::test::Wheel);
tqREGISTER_TYPE(tavik::test::Boost);
tqREGISTER_TYPE(tavik::test::Pass);
tqREGISTER_TYPE(tavik::test::Named);
tqREGISTER_TYPE(tavik::test::Group);
tqREGISTER_TYPE(tavik::test::Holder);
