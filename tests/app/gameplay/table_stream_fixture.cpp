// The records of the types that table_stream_fixture.h declares.
#include "app/gameplay/table_stream_fixture.h"

tqREGISTER_TYPE(tavik::test::StreamRow);
