#pragma once

// HeadSqlVar: the handle through which the conversions retype one XSQLVAR and redirect its data
// and indicator pointers. The handle remembers the pointers it found, so that the XSQLVAR can be
// pointed back into the row buffer (restoreOrgPtrSqlData) before the buffer is used again.
//
// The order of the 27 virtual operations is fixed. There is no virtual destructor: a handle ends
// with release(), which deletes it and leaves the XSQLVAR as it is.

namespace MorvexLibrary {

class HeadSqlVar {
public:
    // Retype the XSQLVAR: the nullable code of the type, scale 0, sub-type 0, the type's length
    // (0 for text and varying text, whose length the caller sets).
    virtual void setTypeText() = 0;
    virtual void setTypeVarying() = 0;
    virtual void setTypeBoolean() = 0;
    virtual void setTypeShort() = 0;
    virtual void setTypeLong() = 0;
    virtual void setTypeFloat() = 0;
    virtual void setTypeDouble() = 0;
    virtual void setType_D_Float() = 0;
    virtual void setTypeTimestamp() = 0;
    virtual void setTypeBlob() = 0;
    virtual void setTypeArray() = 0;
    virtual void setTypeQuad() = 0;
    virtual void setTypeTime() = 0;
    virtual void setTypeDate() = 0;
    virtual void setTypeInt64() = 0;
    virtual void setSqlType(short type) = 0;
    virtual void setSqlScale(short scale) = 0;
    virtual void setSqlSubType(short subType) = 0;
    virtual void setSqlLen(short length) = 0;
    // Bytes per character of the column's character set (1 when the length does not divide).
    virtual short getSqlMultiple() = 0;
    virtual char* getSqlData() = 0;
    virtual short* getSqlInd() = 0;
    virtual void setSqlData(char* data) = 0;
    virtual void setSqlInd(short* indicator) = 0;
    virtual bool isReplaceForParamArray() = 0;
    virtual void release() = 0;
    // Points sqldata and sqlind back at what they were when the handle was made.
    virtual void restoreOrgPtrSqlData() = 0;

protected:
    ~HeadSqlVar() = default;
};

}  // namespace MorvexLibrary
