#pragma once

// IscHeadSqlVar: the HeadSqlVar over one XSQLVAR of a Sqlda. Made by the statement metadata for a
// descriptor record, owned by that record and deleted by its own release(). It remembers the data
// and indicator pointers it found, so that restoreOrgPtrSqlData can point the XSQLVAR back into
// the row buffer after a conversion redirected it.

#include "access/statements/HeadSqlVar.h"
#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class CAttrSqlVar;

class IscHeadSqlVar final : public HeadSqlVar {
public:
    explicit IscHeadSqlVar(CAttrSqlVar* attributes);

    IscHeadSqlVar(const IscHeadSqlVar&) = delete;
    IscHeadSqlVar& operator=(const IscHeadSqlVar&) = delete;

    void setTypeText() override;
    void setTypeVarying() override;
    void setTypeBoolean() override;
    void setTypeShort() override;
    void setTypeLong() override;
    void setTypeFloat() override;
    void setTypeDouble() override;
    void setType_D_Float() override;
    void setTypeTimestamp() override;
    void setTypeBlob() override;
    void setTypeArray() override;
    void setTypeQuad() override;
    void setTypeTime() override;
    void setTypeDate() override;
    void setTypeInt64() override;
    void setSqlType(short type) override;
    void setSqlScale(short scale) override;
    void setSqlSubType(short subType) override;
    void setSqlLen(short length) override;
    short getSqlMultiple() override;
    char* getSqlData() override;
    short* getSqlInd() override;
    void setSqlData(char* data) override;
    void setSqlInd(short* indicator) override;
    bool isReplaceForParamArray() override;
    void release() override;
    void restoreOrgPtrSqlData() override;

    XSQLVAR* sqlvar;
    char* orgSqlData;
    short* orgSqlInd;
    bool replaceForParamArray;
    short sqlMultiple;     // bytes per character of the column's character set

private:
    ~IscHeadSqlVar() = default;
    void retype(short nullableType, short length);
};

}  // namespace MorvexLibrary
