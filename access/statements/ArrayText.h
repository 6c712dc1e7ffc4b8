#pragma once

// The text form of a server array's elements, as the ODBC layer exchanges arrays: the elements
// in the server's order inside braces, separated by commas, with no blanks: {1,2,3}. Text, date,
// time and timestamp elements are single-quoted, a quote inside doubled ({'ab','it''s'}); numbers
// carry their scale (numeric(9,2) prints 123.45); floating-point numbers print with the fewest
// digits that read back as the same value; booleans print TRUE and FALSE. No elements give the
// empty text.
//
// Parsing takes the same form, braces optional, blanks allowed around the elements and quotes
// optional around any element: {1,,3} leaves the second element zero (blank for CHAR, empty for
// VARCHAR); '' is an empty element; elements not given stay zero. A text longer than a text
// element is cut to it. More elements than the array has throw SQLError TRUNCATION_ERROR; an
// element that its type cannot hold and text that is not of this form CONVERSION_ERROR; element
// types the driver cannot convert NOT_IMPLEMENTED.

#include <string>

namespace MorvexLibrary {

class CAttrArray;

// Element types that the text form reads and writes.
bool isTextFormElementType(int elementType);

// The longest text form an array of this descriptor can have.
long long arrayTextBound(const CAttrArray& array);

// The text form of the `elementCount` elements at `data`, each `elementSize` bytes.
std::string arrayElementsToText(const CAttrArray& array, const char* data);

// Parses `length` bytes of text into `data`, which receives all `dataSize` bytes.
void arrayTextToElements(const CAttrArray& array, const char* text, int length, char* data);

}  // namespace MorvexLibrary
