// IscHeadSqlVar: retyping and redirecting one XSQLVAR for the conversions.

#include "access/statements/IscHeadSqlVar.h"

#include "access/connection/Charsets.h"
#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

// The initializers read through sqlvar, so it must stay declared ahead of the two saved pointers.
// Those pointers are whatever the XSQLVAR holds at this moment, and later restores return to them.
IscHeadSqlVar::IscHeadSqlVar(CAttrSqlVar* attributes)
    : sqlvar(attributes->sqlvar), orgSqlData(sqlvar->sqldata), orgSqlInd(sqlvar->sqlind),
      replaceForParamArray(attributes->replaceForParamArray), sqlMultiple(1)
{
    // Text columns: the character set is the sub-type's low byte (a collation may fill the
    // high byte).
    int type = sqlvar->sqltype & ~1;
    // The lowest bit of sqltype only says that the column is nullable and is masked off above. A
    // sub-type of 260 (0x0104) gives character set 4.
    int size = type == ISC_SQL_TEXT || type == ISC_SQL_VARYING
                   ? getCharsetSize(sqlvar->sqlsubtype & 0xFF)
                   : getCharsetSize(sqlvar->sqlsubtype);
    // Testing size first avoids dividing by zero. With 4 bytes per character, a length of 40 gives
    // 4, while a length of 10 leaves the multiple at 1.
    if (size > 0 && sqlvar->sqllen % size == 0)
        sqlMultiple = static_cast<short>(size);
}

// Scale and sub-type are reset, so a caller wanting its own must set them after choosing the type.
// The data and indicator pointers are not touched.
void IscHeadSqlVar::retype(short nullableType, short length)
{
    sqlvar->sqltype = nullableType;
    sqlvar->sqlscale = 0;
    sqlvar->sqlsubtype = 0;
    sqlvar->sqllen = length;
}

// The added 1 marks the variable nullable, so its indicator counts. The length starts at 0 for
// both text types and is supplied through setSqlLen.
void IscHeadSqlVar::setTypeText() { retype(ISC_SQL_TEXT | 1, 0); }
void IscHeadSqlVar::setTypeVarying() { retype(ISC_SQL_VARYING | 1, 0); }
void IscHeadSqlVar::setTypeBoolean() { retype(ISC_SQL_BOOLEAN | 1, 1); }
void IscHeadSqlVar::setTypeShort() { retype(ISC_SQL_SHORT | 1, 2); }
void IscHeadSqlVar::setTypeLong() { retype(ISC_SQL_LONG | 1, 4); }
void IscHeadSqlVar::setTypeFloat() { retype(ISC_SQL_FLOAT | 1, 4); }
void IscHeadSqlVar::setTypeDouble() { retype(ISC_SQL_DOUBLE | 1, 8); }
void IscHeadSqlVar::setType_D_Float() { retype(ISC_SQL_D_FLOAT | 1, 8); }
void IscHeadSqlVar::setTypeTimestamp() { retype(ISC_SQL_TIMESTAMP | 1, 8); }
void IscHeadSqlVar::setTypeBlob() { retype(ISC_SQL_BLOB | 1, 8); }
void IscHeadSqlVar::setTypeArray() { retype(ISC_SQL_ARRAY | 1, 8); }
void IscHeadSqlVar::setTypeQuad() { retype(ISC_SQL_QUAD | 1, 8); }
void IscHeadSqlVar::setTypeTime() { retype(ISC_SQL_TYPE_TIME | 1, 4); }
void IscHeadSqlVar::setTypeDate() { retype(ISC_SQL_TYPE_DATE | 1, 4); }
void IscHeadSqlVar::setTypeInt64() { retype(ISC_SQL_INT64 | 1, 8); }

// Stores the type exactly as given; unlike the calls above, it adds no nullable bit and leaves
// length and scale alone.
void IscHeadSqlVar::setSqlType(short type) { sqlvar->sqltype = type; }
void IscHeadSqlVar::setSqlScale(short scale) { sqlvar->sqlscale = scale; }
void IscHeadSqlVar::setSqlSubType(short subType) { sqlvar->sqlsubtype = subType; }
void IscHeadSqlVar::setSqlLen(short length) { sqlvar->sqllen = length; }
short IscHeadSqlVar::getSqlMultiple() { return sqlMultiple; }
char* IscHeadSqlVar::getSqlData() { return sqlvar->sqldata; }
short* IscHeadSqlVar::getSqlInd() { return sqlvar->sqlind; }
// Redirects the XSQLVAR only; the saved original pointer stays available for restoreOrgPtrSqlData.
void IscHeadSqlVar::setSqlData(char* data) { sqlvar->sqldata = data; }
void IscHeadSqlVar::setSqlInd(short* indicator) { sqlvar->sqlind = indicator; }
bool IscHeadSqlVar::isReplaceForParamArray() { return replaceForParamArray; }

void IscHeadSqlVar::release()
{
    // The private destructor makes this the only way to destroy the object. The XSQLVAR is neither
    // freed nor pointed back.
    delete this;
}

void IscHeadSqlVar::restoreOrgPtrSqlData()
{
    // Only the two pointers return; a type, length or scale changed meanwhile stays changed.
    sqlvar->sqldata = orgSqlData;
    sqlvar->sqlind = orgSqlInd;
}

}  // namespace MorvexLibrary
