// The driver library libDuroDe.so: the objects of both layers linked whole, with only the ODBC
// entry points and the two factories exported (see DuroDe.map).
