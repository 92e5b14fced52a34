// Declarations of the host runtime (zidaza) that the model-type library builds
// against: its class tree, the order of every virtual operation, the members
// and free functions the library calls, and the enums with the values the
// library passes.
//
// The order of virtual operations is the host's binary contract: a library
// class's table is the host base's table with the library's overrides in
// place, so nothing here may be reordered, added or removed.  Operations
// whose signatures the library never relies on are declared with simple
// signatures.
//
// Nothing here has a body: every member of every host class is defined in
// the host (zidaza/, its inert defaults in zidaza/defaults.cpp), so the
// library compiles none of the host's code.  It imports each member it calls
// by name, and every slot of its virtual tables that holds a host operation
// is filled, by name, with the host's own.  Every host class with a virtual
// operation that is not pure has a key function here (its first such
// operation declared out of line), so its table and typeinfo are the host's
// alone.  The platform interfaces IUnknown and IDispatch and the three
// interfaces QX_ModelExtensions, QX_ModelDiscontinuity and
// QX_ModelExtensions2 hold only pure operations and so have none; their
// tables and typeinfo are made by whichever module needs them (only the
// host's constructors and typeinfo do), and in the library's own tables their
// slots are the host's implementations, reached through the host's adjusting
// thunks by name.  No host data is ever allocated by one side and freed by
// the other.
#pragma once

#include <cstddef>

#define QX_HOST_API __attribute__((visibility("default")))

// Platform types seen only in signatures.
struct _GUID;
struct ITypeInfo;
struct tagDISPPARAMS;
struct tagVARIANT;
struct tagEXCEPINFO;
class ExpressTree;
class QX_DependencyTable;
class QX_Connection;
class QX_AdapterNotify;
class IZEBAdapterComponentListManager;
class QX_IncrementalUpdate;
class DLLFunction;
typedef void (*PropertyIteratorFunction)(void *);

class QX_Containable;
class QX_Type;
class QX_VarParam;
class QX_VarParamProp;
class QX_Set;
class QX_Variable;
class QX_COMPONENTLISTNAME;
class QX_EquationType;
class QX_ModelType;
class QX_PortType;
class QX_ProcedureType;
class QX_SetValue;
class QX_IntSetValue;
class QX_StrSetValue;
class QX_IntegerSetIter;
class QX_StringSetIter;
class QX_Value;
struct QX_Rec;  // host-private record of a containable (name, owner, value, ...)
struct SUData;  // host-private storage of an explicit set or a text value

enum QX_Direction { QX_DirNone = 0, QX_DirInput = 4, QX_DirOutput = 8 };
enum QX_HostPortType { QX_PortPlain = 0, QX_PortConnection = 4 };
enum QX_AssignStatus { QX_AssignDone = 0, QX_AssignKeptUserValue = 1 };
enum QX_SpecType { QX_SpecFree = 0, QX_SpecFixed = 1 };
enum EOp { EOp_Op1 = 1, EOp_Add = 19, EOp_Sub = 20, EOp_Mul = 21, EOp_Div = 22, EOp_Sqr = 40 };

// Element type codes of set values.
enum { QX_TypeIntSet = 8, QX_TypeIntIndex = 10, QX_TypeStrIndex = 13 };

QX_HOST_API void *MyAllocate(std::size_t size);
QX_HOST_API void MyFree(void *p);

// ---------------------------------------------------------------------------
// COM roots
class IUnknown {
public:
    virtual long QueryInterface(const _GUID &iid, void **out) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
};

class IDispatch : public IUnknown {
public:
    virtual long GetTypeInfoCount(unsigned *count) = 0;
    virtual long GetTypeInfo(unsigned index, unsigned long lcid, ITypeInfo **info) = 0;
    virtual long GetIDsOfNames(const _GUID &iid, wchar_t **names, unsigned count, unsigned long lcid, long *ids) = 0;
    virtual long Invoke(long id, const _GUID &iid, unsigned long lcid, unsigned short flags, tagDISPPARAMS *params,
                        tagVARIANT *result, tagEXCEPINFO *excep, unsigned *argErr) = 0;
};

// Root of every host object.  Its allocation functions put every object of the
// tree, whichever side creates or deletes it, on the host heap; they return
// null rather than throw, so a new-expression whose allocation fails yields
// null without running a constructor.
class QX_HOST_API QX_PtrVectorObject : public IDispatch {
public:
    QX_PtrVectorObject();
    QX_PtrVectorObject(const QX_PtrVectorObject &);
    QX_PtrVectorObject &operator=(const QX_PtrVectorObject &);

    long QueryInterface(const _GUID &, void **out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;
    long GetTypeInfoCount(unsigned *count) override;
    long GetTypeInfo(unsigned, unsigned long, ITypeInfo **info) override;
    long GetIDsOfNames(const _GUID &, wchar_t **, unsigned, unsigned long, long *) override;
    long Invoke(long, const _GUID &, unsigned long, unsigned short, tagDISPPARAMS *, tagVARIANT *, tagEXCEPINFO *,
                unsigned *) override;

    virtual ~QX_PtrVectorObject();
    virtual void Destroy();
    virtual const char *Name() const;

    static void *operator new(std::size_t size) noexcept;
    static void *operator new[](std::size_t size) noexcept;
    static void operator delete(void *p) noexcept;
    static void operator delete[](void *p) noexcept;
    static void *operator new(std::size_t, void *where) noexcept;

private:
    unsigned long m_RefCount;
};

class QX_HOST_API QX_Update : public QX_PtrVectorObject {
public:
    virtual long UpdateInitialise();
    virtual long UpdateAssignments();
    virtual long UpdateEquations();
    virtual long ValidateProblem();
    virtual long UpdateProblem();
    virtual void OnDependencyChange(QX_Containable *);
};

class QX_HOST_API QX_Containable : public QX_Update {
public:
    QX_Containable();
    QX_Containable(const QX_Containable &);
    QX_Containable &operator=(const QX_Containable &);
    ~QX_Containable() override;
    const char *Name() const override;

    virtual bool IsTopObject() const;
    virtual void SetDescription(const char *text);
    virtual QX_Containable *Containment() const;
    virtual int ContainedObjects() const;
    virtual QX_Containable *ContainedObject(int index) const;
    virtual void AddPropertyToContainer(QX_Containable *);
    virtual void ReplacePropertyInContainer(QX_Containable *, QX_Containable *);
    virtual void AddExternalToContainer(QX_Containable *);
    virtual void *ExternalsMap();
    virtual QX_Containable *FindProperty(const char *name);
    virtual QX_Containable *FindPropertyById(int);
    virtual int PropertyNameToId(const char *);
    virtual QX_Containable *CreateMissingProperty(const char *);
    virtual QX_Containable *FindExternal(const char *);
    virtual void RegisterComponentListManager(IZEBAdapterComponentListManager *);
    virtual IZEBAdapterComponentListManager *ComponentListManager();
    virtual void SetUpdateController(QX_IncrementalUpdate *);
    virtual QX_IncrementalUpdate *UpdateController();
    virtual void RemoveDependenceOn(QX_Containable *);
    virtual bool CheckForInactiveAssignmentsNeedingResetting();
    virtual void RetractNonModelAssignment();
    virtual void ClipValue();
    virtual void ReconcileEOToSM();
    virtual void DestroyingEO();
    virtual QX_COMPONENTLISTNAME *ComponentList();
    virtual bool IsMatched() const;
    virtual QX_VarParamProp *IsConnected();
    virtual void RefreshComponents();
    virtual void RefreshOptions();
    virtual void SetVirtualHolder(QX_Containable *);
    virtual QX_Containable *VirtualHolder() const;
    virtual bool IsAnArray() const;
    virtual bool IsAMultiport() const;
    virtual bool IsAPort() const;
    virtual bool IsComponentListName() const;
    virtual bool IsStructureType() const;
    virtual bool HasValue() const;
    virtual bool IsValue() const;
    virtual bool IsSolverVariable() const;
    virtual bool IsActive() const;
    virtual QX_Containable *FindPortVariable(const char *);
    virtual bool MatchPortVariables(QX_Containable *);
    virtual void DumpStructure();
    virtual void PropertyIterator(PropertyIteratorFunction, void *);

    QX_Rec *m_Rec;  // the host's record of this object
};

// ---------------------------------------------------------------------------
// Values and sets

// A scalar or set value.  Integer sets are kept as a closed range while they
// are one, and as ascending runs of consecutive elements otherwise; string
// sets as a sorted vector.  Explicit storage is shared between copies until
// one of them changes.  No set holds more than INT_MAX elements.
class QX_HOST_API SUValue {
public:
    SUValue();
    SUValue(const SUValue &);
    SUValue &operator=(const SUValue &);
    ~SUValue();

    int SetSize() const;
    int SetContains(int value, int &position) const;
    int SetContains(const char *value, int &position) const;
    void SetAddAtOffset(int value, int position);
    void SetAddAtOffset(const char *value, int position);
    void ResetType(unsigned short code);
    void Clear(int);
    SUValue &operator+=(const SUValue &other);
    SUValue &operator+=(int value);
    SUValue &operator+=(const char *value);
    SUValue &operator*=(const SUValue &other);
    int operator>=(const char *word) const;  // 1 when word is an element, else 0
    static int CompareCI(const char *a, const char *b);

    // Host-side access (stand-in tools and tests).
    bool IsSet() const;
    bool IsStringSet() const;
    int IntAt(int position) const;
    const char *StrAt(int position) const;
    // An integer set as ascending runs of consecutive elements (lo .. hi).
    int RunCount() const;
    void RunAt(int run, int &lo, int &hi) const;
    double RealValue() const;
    int IntValue() const;
    const char *TextValue() const;
    unsigned short Kind() const;
    bool SameAs(const SUValue &other) const;
    // Whether this is an integer set held as a range that holds value: two
    // compares with its ends.  Every value not held as an integer range keeps
    // the empty range 0 .. -1 in its ends (as an empty range does), so the
    // ends alone answer, without a test of the kind.  SetContains's test.
    bool RangeHolds(int value) const;
    // Position of an element of an integer set held as a range: false when
    // the set is not a range or does not hold the value.  The offset cannot
    // overflow: no range holds more than INT_MAX elements.
    bool RangePosition(int value, int &position) const;

    void SetInt(int v);
    void SetReal(double v);
    void SetText(const char *v);
    void SetIntRange(int lo, int hi);
    void SetEmptyStrSet();

    enum : unsigned short { KindNone = 0, KindInt = 1, KindReal = 2, KindText = 3 };

protected:
    friend class QX_SetIter;
    friend struct SUValueOps;  // the host's set algorithms
    unsigned short m_Kind;
    bool m_Range;  // integer set held as the closed range m_Lo .. m_Hi
    int m_Lo, m_Hi;
    int m_Int;
    double m_Real;
    SUData *m_Data;  // explicit set elements or text, host-owned
};

class QX_HOST_API QX_SetValue : public SUValue {
public:
    QX_SetValue();
    explicit QX_SetValue(unsigned short code);
    QX_SetValue(const QX_SetValue &);
    QX_SetValue &operator=(const QX_SetValue &);
    ~QX_SetValue();
    int Integer(int position) const;
    const char *String(int position) const;
};

class QX_HOST_API QX_IntSetValue : public QX_SetValue {
public:
    // first .. last; empty when last < first, except (0, INT_MIN), which is {0}.
    QX_IntSetValue(int first, int last);
    explicit QX_IntSetValue(const char *text);  // null: empty
    QX_IntSetValue(const QX_SetValue &);
    ~QX_IntSetValue();
};

class QX_HOST_API QX_StrSetValue : public QX_SetValue {
public:
    // null: empty; else the host's text form, every element ended by a double
    // quote ("BFD1\"BFD2\""), or comma-separated words ("idx,idxdy").
    explicit QX_StrSetValue(const char *text);
    QX_StrSetValue(const QX_SetValue &);
    ~QX_StrSetValue();
};

// A value handed to Assign or InitialiseInternalIndexSet, or a default value.
// The tagged forms carry (context, level, statement number).
class QX_HOST_API QX_Value : public QX_SetValue {
public:
    QX_Value(int v, unsigned int flags);
    QX_Value(double v, unsigned int flags);
    QX_Value(const char *v, unsigned int flags);
    QX_Value(const QX_SetValue &v, unsigned int flags);
    QX_Value(int v, unsigned int context, unsigned int level, int statement);
    QX_Value(double v, unsigned int context, unsigned int level, int statement);
    QX_Value(const char *v, unsigned int context, unsigned int level, int statement);
    QX_Value(const QX_SetValue &v, unsigned int context, unsigned int level, int statement);
    QX_Value(const SUValue &v, unsigned int context, unsigned int level, int statement);
    QX_Value(const QX_Value &);
    ~QX_Value();
    void ResetValue(double v);
    void ResetValue(const char *v);

    unsigned int m_Flags;
    unsigned int m_Context;
    unsigned int m_Level;
    int m_Statement;
    bool m_Tagged;
};

// An iterator holds what it iterates: a range by its bounds, an explicit set
// by a shared reference to the set's storage.  It stays valid after the set
// value it was made from is changed or released.
class QX_HOST_API QX_SetIter {
public:
    explicit QX_SetIter(const SUValue &set);
    QX_SetIter(const QX_SetIter &);
    QX_SetIter &operator=(const QX_SetIter &);
    virtual ~QX_SetIter();
    bool Next();
    int Integer() const;
    const char *String() const;

protected:
    const SUData *m_Data;  // shared storage of an explicit set, or null
    int m_Position;        // position of the current element, -1 before the first (a range: 0 from then on)
    int m_Current;         // current integer element
    int m_Lo;              // a range's first element
    int m_Hi;              // a range's last element once started; INT_MIN before, and for an explicit set
    int m_Run;             // run of the current element (explicit integer sets); a range's last before it starts
    unsigned short m_Kind;
    bool m_Range;
};

class QX_HOST_API QX_IntegerSetIter : public QX_SetIter {
public:
    explicit QX_IntegerSetIter(const QX_IntSetValue &set);
    explicit QX_IntegerSetIter(const SUValue &set);
    ~QX_IntegerSetIter();
    int v() const;
    int fv() const;
};

class QX_HOST_API QX_StringSetIter : public QX_SetIter {
public:
    explicit QX_StringSetIter(const SUValue &set);
    ~QX_StringSetIter();
};

// ---------------------------------------------------------------------------
// Properties

class QX_HOST_API QX_VarParamProp : public QX_Containable {
public:
    // Its key function: the class adds no operation of its own, and the
    // destructor's slot is QX_PtrVectorObject's, so the table is unchanged.
    ~QX_VarParamProp() override;
    QX_AssignStatus Assign(QX_Value *value);
    void AddDependent(QX_Containable *dependent);
    double Real() const;
    int Integer() const;
    const char *String() const;
    bool IsDefaultAssignment() const;
    void SetCurrentValue(double v);
    void SetCurrentValue(const char *v);
};

class QX_HOST_API QX_Type : public QX_VarParamProp {
public:
    QX_Type *AddProperty(QX_Containable *owner, const char *name, const char *description, QX_Direction direction,
                         bool flag);

    virtual bool IsReadOnly() const;
    virtual bool IsTRUVSupported() const;
    virtual const char *QX_DESCRIPTIONValue();
    virtual QX_VarParam *OwnerVarParam();
    virtual void RemoveActivityAndCancelDependencyForPropertiesControlledBy(const QX_IncrementalUpdate *);
    virtual void PropertyChanged(QX_Containable *);
    virtual void RemoveFromDependencySystem();
    virtual void GetParamsAndActiveVars(QX_DependencyTable *);
    virtual void SetDims();
    virtual void SetDirection(QX_Direction direction);
    virtual QX_Direction Direction();
    virtual bool IsToBeExported() const;
    virtual QX_Type *UnsetIsToBeExported();
    virtual QX_Type *HostPortType(QX_HostPortType type);
    virtual int UpdateStatus();
    virtual const char *QX_DefaultDESCRIPTION() const;
    virtual bool ContainerDerivesFrom(const char *);
    virtual int PortCount(bool) const;
    virtual QX_Type *GetPort(int &, bool);
    virtual int JacPattern(int *&rows, int *&cols, QX_EquationType **equations);
    virtual int Jacobian(double *, int, int);
    virtual int Residuals(double *, int, int);
    virtual void Reset();
    virtual void CountEqnsAndNZs(int &, int &);
    virtual int Dimensions() const;
    virtual int MaxGroupNo() const;
};

class QX_HOST_API QX_Set : public QX_Type {
public:
    QX_Set();
    QX_Set(const QX_Set &);
    QX_Set &operator=(const QX_Set &);
    ~QX_Set() override;
    const QX_SetValue &v();
    const QX_SetValue &fv() const;
    operator const QX_SetValue &() const;
};

class QX_HOST_API QX_INTEGERSET : public QX_Set {
public:
    QX_INTEGERSET();
    QX_INTEGERSET &operator=(const QX_INTEGERSET &);
    ~QX_INTEGERSET() override;
    QX_INTEGERSET &operator*();
};

class QX_HOST_API QX_STRINGSET : public QX_Set {
public:
    explicit QX_STRINGSET(bool construct = true);
    QX_STRINGSET &operator=(const QX_STRINGSET &);
    ~QX_STRINGSET() override;
    QX_STRINGSET &operator*();
};

class QX_HOST_API QX_COMPONENTLISTNAME : public QX_Type {
public:
    QX_COMPONENTLISTNAME();
    QX_COMPONENTLISTNAME &operator=(const QX_COMPONENTLISTNAME &);
    ~QX_COMPONENTLISTNAME() override;
    bool IsComponentListName() const override;
    void BeginPropertiesCall();
    void EndPropertiesCall();
};

class QX_HOST_API QX_VarParam : public QX_Type {
public:
    QX_VarParam();
    QX_VarParam(const QX_VarParam &);
    QX_VarParam &operator=(const QX_VarParam &);
    ~QX_VarParam() override;

    virtual QX_SpecType CurrSpec() const;
    virtual int QX_PQCol() const;
    virtual int QX_PQRow() const;
    virtual bool IsDerivative() const;
    virtual bool IsRealVariable() const;
    virtual void *VarPtr();

    int m_VarIndex;  // the host's column number of this variable or parameter
};

class QX_HOST_API QX_FalseLOGICALPARAMETER : public QX_VarParam {
public:
    explicit QX_FalseLOGICALPARAMETER(bool construct = true);
    QX_FalseLOGICALPARAMETER &operator=(const QX_FalseLOGICALPARAMETER &);
    ~QX_FalseLOGICALPARAMETER() override;
};

class QX_HOST_API QX_REALPARAMETER : public QX_VarParam {
public:
    explicit QX_REALPARAMETER(bool construct = true);
    QX_REALPARAMETER &operator=(const QX_REALPARAMETER &);
    ~QX_REALPARAMETER() override;
    double v();
    double fv() const;
    QX_REALPARAMETER &operator*();
    void InitializeSystemAttributes();
    static const char *QX_ContainerId();

    virtual QX_Value *QX_DefaultVALUE() const;
    virtual QX_Value *QX_DefaultLOWER() const;
    virtual QX_Value *QX_DefaultPHYSICALQUANTITY() const;
    virtual QX_Value *QX_DefaultBASEUOMNAME() const;
    virtual QX_Value *QX_DefaultTAG() const;
    virtual QX_Value *QX_DefaultUNITS() const;
    virtual QX_Value *QX_DefaultUPPER() const;
    virtual QX_Value *QX_DefaultINTEGERPHYSICALQUANTITY() const;
};

class QX_HOST_API QX_INTEGERPARAMETER : public QX_VarParam {
public:
    explicit QX_INTEGERPARAMETER(bool construct = true);
    QX_INTEGERPARAMETER &operator=(const QX_INTEGERPARAMETER &);
    ~QX_INTEGERPARAMETER() override;
    int v();
    int fv() const;
    QX_INTEGERPARAMETER &operator*();
    void InitializeSystemAttributes();
    static const char *QX_ContainerId();

    virtual QX_Value *QX_DefaultVALUE() const;
    virtual QX_Value *QX_DefaultLOWER() const;
    virtual QX_Value *QX_DefaultTAG() const;
    virtual QX_Value *QX_DefaultUPPER() const;
};

class QX_HOST_API QX_STRINGPARAMETER : public QX_VarParam {
public:
    explicit QX_STRINGPARAMETER(bool construct = true);
    QX_STRINGPARAMETER &operator=(const QX_STRINGPARAMETER &);
    ~QX_STRINGPARAMETER() override;
    QX_STRINGPARAMETER &v();
    const QX_STRINGPARAMETER &fv() const;
    operator const char *() const;
    QX_STRINGPARAMETER &operator*();
    void InitializeSystemAttributes();
    static const char *QX_ContainerId();

    virtual QX_Value *QX_DefaultVALUE() const;
    virtual QX_Value *QX_DefaultTAG() const;
    virtual QX_Value *QX_DefaultVALID() const;
    virtual const char *QX_VALIDValue();
};

class QX_HOST_API QX_VirtualBase : public QX_STRINGPARAMETER {
public:
    explicit QX_VirtualBase(QX_Type *object);
    QX_VirtualBase &operator=(const QX_VirtualBase &);
    ~QX_VirtualBase() override;
    // Registers the member; the host then supplies its object (NewDefaultVirtual).
    QX_Type *AddProperty(QX_Containable *owner, const char *name, const char *description, QX_Direction direction,
                         bool flag);
    QX_Type *VirtualLink();

    virtual QX_Type *NewDefaultVirtual() = 0;
    virtual const char *VirtualBaseType() = 0;

    QX_Type *m_Object;  // the object the host chose, owned by the host
};

class QX_HOST_API QX_GlobalStructureRefBase : public QX_STRINGPARAMETER {
public:
    explicit QX_GlobalStructureRefBase(QX_ModelType *structure);
    QX_GlobalStructureRefBase &operator=(const QX_GlobalStructureRefBase &);
    ~QX_GlobalStructureRefBase() override;
    QX_ModelType *Dereference();

    virtual QX_ModelType *CreateDummyInstance() = 0;
    virtual bool CheckCompatibleStructureType(QX_ModelType *structure) = 0;
    virtual void RemoveActivityAndCancelDependencyForPropertiesControlledBy(QX_IncrementalUpdate *);

    QX_ModelType *m_Structure;
};

class QX_HOST_API QX_Variable : public QX_VarParam {
public:
    QX_Variable();
    ~QX_Variable() override;
    bool IsSolverVariable() const override;  // free: neither fixed by the user nor taken out
    virtual QX_Value *QX_DefaultDERIVATIVE() const;
    virtual QX_Value *QX_DefaultSPEC() const;
    virtual QX_Value *QX_DefaultVALUE() const;
    virtual double QX_LOWERValue();
    virtual double QX_UPPERValue();
    virtual void QX_SetUOMSet(const char *);
    virtual const char *QX_UOMSetValue();
    virtual bool IsState() const;
};

class QX_HOST_API QX_REALVARIABLE : public QX_Variable {
public:
    explicit QX_REALVARIABLE(bool construct = true);
    ~QX_REALVARIABLE() override;
    bool IsRealVariable() const override;
};

class QX_HOST_API QX_PARTIALDERIVATIVE : public QX_Variable {
public:
    explicit QX_PARTIALDERIVATIVE(bool construct = true);
    ~QX_PARTIALDERIVATIVE() override;
    bool IsDerivative() const override;
};

class QX_HOST_API QX_ExternalBase : public QX_Containable {
public:
    explicit QX_ExternalBase(QX_Containable *link);
    QX_ExternalBase(const QX_ExternalBase &);
    QX_ExternalBase &operator=(const QX_ExternalBase &);
    ~QX_ExternalBase() override;
    QX_ExternalBase *AddProperty(QX_Containable *owner, const char *name, const char *description,
                                 QX_Direction direction, bool flag);
    QX_Containable *ExternalLink();

    virtual const char *ExternalTypeName() = 0;

    QX_Containable *m_Link;  // set by the host (Link in the stand-in)
};

class QX_HOST_API QX_EquationType : public QX_Containable {
public:
    QX_EquationType();
    ~QX_EquationType() override;
};

// ---------------------------------------------------------------------------
// Arrays

// The element store of an array: one slot per index tuple, owning its elements.
class QX_HOST_API QX_LongPtrVectorOwnsData {
public:
    QX_LongPtrVectorOwnsData();
    ~QX_LongPtrVectorOwnsData();
    QX_LongPtrVectorOwnsData(const QX_LongPtrVectorOwnsData &) = delete;
    QX_LongPtrVectorOwnsData &operator=(const QX_LongPtrVectorOwnsData &) = delete;

    unsigned int Elements() const;
    QX_Type *&operator[](unsigned int i) const;
    // Inserts null slots: (position, count, stride) as described with the array
    // bases; (0, 0, total) on an empty store creates total null slots.
    void AddNullEntries(int position, int count, int stride);
    void DeleteAll();

private:
    QX_Type **m_Slots;
    unsigned int m_Size;
    unsigned int m_Capacity;
};

class QX_HOST_API QX_Matrix : public QX_Type {
public:
    QX_Matrix(int indexCount, QX_SetValue *indexValues);
    QX_Matrix(const QX_Matrix &);
    QX_Matrix &operator=(const QX_Matrix &);
    ~QX_Matrix() override;
    bool IsAnArray() const override;

    virtual QX_Type *NewElement() = 0;
    virtual int NewElements();
    virtual void CreateMissingArrayElement(const char *text);

    QX_Type *AddElement();
    void AddIndexToString(int value, int position);
    void AddIndexToString(const char *value, int position);
    void CancelDependenceOnDeclaredSets();
    static bool ReadIndex(const char *&text, int &value, char terminator);
    static bool ReadIndex(const char *&text, char *value, char terminator);  // at most 127 chars
    static const char *QX_ContainerId();

    // Host-side: the element whose index text is "3,4" (null when absent).
    QX_Type *ElementAt(const char *indexText) const;
    int IndexCount() const;
    const QX_SetValue *IndexValues() const;

    QX_LongPtrVectorOwnsData m_Elements;
    int m_ElementOffset;
    QX_Set **m_DeclaredSets;

protected:
    int m_IndexCount;
    QX_SetValue *m_IndexValues;
    QX_Set *m_DeclaredSetTable[4];
    SUData *m_PendingName;  // index values recorded for the element about to be created
};

class QX_HOST_API QX_BASE_I : public QX_Matrix {
public:
    QX_BASE_I();
    QX_BASE_I(const QX_BASE_I &);
    QX_BASE_I &operator=(const QX_BASE_I &);
    ~QX_BASE_I() override;
    QX_Type *Find(int index);
    void SetDim(QX_Set &set);
    int NewElements() override;
    void CreateMissingArrayElement(const char *text) override;

protected:
    QX_SetValue m_Values;
};

class QX_HOST_API QX_BASE_S : public QX_Matrix {
public:
    QX_BASE_S();
    QX_BASE_S(const QX_BASE_S &);
    QX_BASE_S &operator=(const QX_BASE_S &);
    ~QX_BASE_S() override;
    QX_Type *Find(const char *index);
    void SetDim(QX_Set &set);
    int NewElements() override;
    void CreateMissingArrayElement(const char *text) override;

protected:
    QX_SetValue m_Values;
};

// ---------------------------------------------------------------------------
// Containers and model types

class QX_HOST_API QX_Container : public QX_Type {
public:
    QX_Container();
    QX_Container(const QX_Container &);
    QX_Container &operator=(const QX_Container &);
    ~QX_Container() override;

    virtual long ExecuteAssignments(int level, int context);
    virtual int SetUpEquations();
    virtual QX_PortType *CreateConnectionPort(const char *, unsigned int);
    virtual QX_PortType *FindConnectionPort(const char *);
    virtual long Script(const char *);
    virtual int Precall(bool);
    virtual int Postcall(bool);

    void InitialiseInternalIndexSet(QX_Set &set, QX_Value *value, int pass);
};

struct QX_HOST_API QX_ModelExtensions {
    virtual int Compatibility() = 0;
    virtual void ResetExpressions() = 0;
    virtual void AddOp(EOp op, int equation) = 0;
    virtual void AddTerm(QX_StrSetValue &, int equation) = 0;
    virtual void AddTerm(QX_IntSetValue &, int equation) = 0;
    virtual void AddTerm(QX_SetValue &, int equation) = 0;
    virtual void AddTerm(QX_SpecType, int equation) = 0;
    virtual void AddTerm(const char *, int equation) = 0;
    virtual void AddTerm(double constant, int equation) = 0;
    virtual void AddTerm(int constant, int equation) = 0;
    virtual void AddTerm(QX_VarParam &term, int *&rows, int *&cols, int equation) = 0;
    virtual void AddTerm(QX_IntegerSetIter &, int *&rows, int *&cols, int equation) = 0;
    virtual void AddTerm(QX_StringSetIter &, int *&rows, int *&cols, int equation) = 0;
    virtual void AddCondExpress(int, const char *, int) = 0;
    virtual void EndCondExpress(int) = 0;
    virtual bool Linearity(int *, int, int *, int) = 0;
    virtual bool Evaluate(double *, double *, int, int) = 0;
    virtual void ConcatLists(ExpressTree **, void *&) = 0;
    virtual void AddProcExpression(QX_ProcedureType *, int, int, const char *) = 0;
    virtual void *GroupVars(int) = 0;
    virtual bool ActivityPattern(int, bool, bool, int, QX_Variable **, unsigned char *) = 0;
    virtual int JacEx(double *, int, int, int) = 0;
};

struct QX_HOST_API QX_ModelDiscontinuity {
    virtual bool HasDiscontinuity() = 0;
    virtual void EventReset() = 0;
    virtual bool Changed() = 0;
    virtual bool Tripped() = 0;
};

struct QX_HOST_API QX_ModelExtensions2 {
    virtual bool Evaluate2(double *, double *, double *, int, int) = 0;
    virtual int JacEx2(double *, double *, int, int, int) = 0;
};

// The QX_ModelExtensions operations, overridden alike by every host class that
// implements the interface.
#define QX_MODEL_EXTENSIONS_OVERRIDES                                                     \
    int Compatibility() override;                                                         \
    void ResetExpressions() override;                                                     \
    void AddOp(EOp op, int equation) override;                                            \
    void AddTerm(QX_StrSetValue &, int) override;                                         \
    void AddTerm(QX_IntSetValue &, int) override;                                         \
    void AddTerm(QX_SetValue &, int) override;                                            \
    void AddTerm(QX_SpecType, int) override;                                              \
    void AddTerm(const char *, int) override;                                             \
    void AddTerm(double constant, int equation) override;                                 \
    void AddTerm(int constant, int equation) override;                                    \
    void AddTerm(QX_VarParam &term, int *&rows, int *&cols, int equation) override;       \
    void AddTerm(QX_IntegerSetIter &, int *&, int *&, int) override;                      \
    void AddTerm(QX_StringSetIter &, int *&, int *&, int) override;                       \
    void AddCondExpress(int, const char *, int) override;                                 \
    void EndCondExpress(int) override;                                                    \
    bool Linearity(int *, int, int *, int) override;                                      \
    bool Evaluate(double *, double *, int, int) override;                                 \
    void ConcatLists(ExpressTree **, void *&) override;                                   \
    void AddProcExpression(QX_ProcedureType *, int, int, const char *) override;          \
    void *GroupVars(int) override;                                                        \
    bool ActivityPattern(int, bool, bool, int, QX_Variable **, unsigned char *) override; \
    int JacEx(double *, int, int, int) override;

#define QX_MODEL_DISCONTINUITY_OVERRIDES \
    bool HasDiscontinuity() override;    \
    void EventReset() override;          \
    bool Changed() override;             \
    bool Tripped() override;

class QX_HOST_API QX_ModelType : public QX_Container {
public:
    QX_ModelType();
    QX_ModelType(const QX_ModelType &);
    QX_ModelType &operator=(const QX_ModelType &);
    ~QX_ModelType() override;

    int SetUpEquations() override;
    int JacPattern(int *&rows, int *&cols, QX_EquationType **equations) override;

    void SetGroupLimits(int group);
    void AddNonZero(QX_VarParam &term);
    void AddEquation(const char *name, int &counter, int group);
    void AddEquation(QX_EquationType *equation, int &counter, int group);
    int SetLocalEqnCount(int count);

    static int m_stLastGroup;
};

class QX_HOST_API QX_ModelTypeEx : public QX_ModelType, public QX_ModelExtensions, public QX_ModelDiscontinuity {
public:
    QX_ModelTypeEx();
    QX_ModelTypeEx(const QX_ModelTypeEx &);
    QX_ModelTypeEx &operator=(const QX_ModelTypeEx &);
    ~QX_ModelTypeEx() override;
    QX_MODEL_EXTENSIONS_OVERRIDES
    QX_MODEL_DISCONTINUITY_OVERRIDES
    void AddProcCall(QX_ProcedureType *, int);
};

class QX_HOST_API QX_ModelTypeEx2 : public QX_ModelTypeEx, public QX_ModelExtensions2 {
public:
    QX_ModelTypeEx2();
    QX_ModelTypeEx2(const QX_ModelTypeEx2 &);
    QX_ModelTypeEx2 &operator=(const QX_ModelTypeEx2 &);
    ~QX_ModelTypeEx2() override;
    bool Evaluate2(double *, double *, double *, int, int) override;
    int JacEx2(double *, double *, int, int, int) override;
};

class QX_HOST_API QX_PortType : public QX_ModelType {
public:
    QX_PortType();
    QX_PortType(const QX_PortType &);
    QX_PortType &operator=(const QX_PortType &);
    ~QX_PortType() override;
    bool IsAPort() const override;

    virtual void RegisterNotifier(QX_AdapterNotify *);
    virtual bool Connect(QX_Connection *);
    virtual bool Disconnect(QX_Connection *);

    using QX_Type::HostPortType;
    QX_HostPortType HostPortType();
};

class QX_HOST_API QX_PortTypeEx : public QX_PortType, public QX_ModelExtensions {
public:
    QX_PortTypeEx();
    QX_PortTypeEx(const QX_PortTypeEx &);
    QX_PortTypeEx &operator=(const QX_PortTypeEx &);
    ~QX_PortTypeEx() override;
    QX_MODEL_EXTENSIONS_OVERRIDES
};

class QX_HOST_API QX_MULTIPORT_BaseType : public QX_PortType {
public:
    QX_MULTIPORT_BaseType();
    QX_MULTIPORT_BaseType &operator=(const QX_MULTIPORT_BaseType &);
    ~QX_MULTIPORT_BaseType() override;
    bool IsAMultiport() const override;
    const char *QX_DefaultDESCRIPTION() const override;  // QX_ContainerId()
    bool ContainerDerivesFrom(const char *name) override;
    static const char *QX_ContainerId();

    QX_STRINGSET m_ConnectionNames;  // names of the connections made so far
};

class QX_HOST_API QX_StructureType : public QX_ModelType {
public:
    QX_StructureType();
    QX_StructureType(const QX_StructureType &);
    QX_StructureType &operator=(const QX_StructureType &);
    ~QX_StructureType() override;
    bool IsStructureType() const override;
};

class QX_HOST_API QX_StructureTypeEx : public QX_StructureType,
                                       public QX_ModelExtensions,
                                       public QX_ModelDiscontinuity {
public:
    QX_StructureTypeEx();
    QX_StructureTypeEx(const QX_StructureTypeEx &);
    QX_StructureTypeEx &operator=(const QX_StructureTypeEx &);
    ~QX_StructureTypeEx() override;
    QX_MODEL_EXTENSIONS_OVERRIDES
    QX_MODEL_DISCONTINUITY_OVERRIDES
    void AddProcCall(QX_ProcedureType *, int);
};

// ---------------------------------------------------------------------------
// Procedures (the machinery the interpolation bridge calls)

// The procedure function called with sixteen pointer arguments: call type,
// inputs buffer, input dimension sizes, outputs buffer, output dimension
// sizes, input offsets, output offsets, host int, host reals, host int copy,
// slot count, slot rows, slot columns, scratch int, slot derivatives, failure
// code.
typedef void (*QX_Procedure13)(int *, double *, int *, double *, int *, int *, int *, int *, double *, int *, int *,
                               int *, int *, int *, double *, int *);
typedef void (*QX_Procedure11)(double *, int *, double *, int *, int *, int *, int *, int *, double *, int *, double *,
                               int *, int *, int *);

// Watches the values of the problem: whether an input takes part in
// differencing, and the news of a value written back from a procedure.
class QX_HOST_API QX_IncrementalUpdate {
public:
    virtual ~QX_IncrementalUpdate();
    virtual bool IncludesVariable(QX_VarParamProp *variable);
    virtual long ValueChanged(QX_VarParamProp *variable, int how);
};

// The value of a constant procedure argument: an int, a double or a text
// (the text is copied and kept by the host for the process's life, so holders
// copy as plain values).
class QX_HOST_API ConstProcValue {
public:
    ConstProcValue();
    ConstProcValue &operator=(int v);
    ConstProcValue &operator=(double v);
    ConstProcValue &operator=(const char *v);
    int Integer() const;
    double Real() const;
    const char *String() const;

private:
    int m_Int;
    double m_Real;
    const char *m_Text;
};

class QX_HOST_API QX_ProcedureType : public QX_PtrVectorObject {
public:
    // 0 values, 1 precall, 2 postcall, 3 Jacobian, 4 values and derivatives;
    // -1 marks the end of a run.
    enum CallType {
        CallEnded = -1,
        CallResiduals = 0,
        CallPrecall = 1,
        CallPostcall = 2,
        CallJacobian = 3,
        CallValuesAndDerivatives = 4
    };
    QX_ProcedureType();
    QX_ProcedureType(const QX_ProcedureType &);
    QX_ProcedureType &operator=(const QX_ProcedureType &);
    ~QX_ProcedureType() override;
    virtual const char *ProcedureName() const = 0;
    virtual const char *DLLName() const = 0;
    virtual QX_COMPONENTLISTNAME *ComponentListName() const;
    virtual int Jacobian(double *, int &);
    virtual int Residuals(double *, int &);
    virtual int Precall(bool);
    virtual int Postcall(bool);
    virtual QX_Variable *OutputVar(int) const;
    virtual void InitializeCStrings();

    bool LastCall(CallType type) const;
    bool PackIntegerArray(int *destination, int dims, const int *sizes);
    bool PackRealArray(double *destination, int dims, const int *sizes);
    bool PresetOutputs() const;
    QX_IncrementalUpdate *UpdateController();
    int EnsureCompatibleDLLLoaded(int version);
    int TypeSize(int type) const;
    void SetMode(bool flag, int mode);
    static bool AlwaysCall();
    static bool PostsetInputs();
    QX_Procedure11 GetProcedureAddress(DLLFunction *function);
    QX_Procedure13 GetProcedure13Address(DLLFunction *function);

protected:
    int CheckIFailAndOutputs(int code, CallType type, bool flag);

public:
    // Members the procedure template reads and writes directly.
    double *m_PackBuffer;
    double *m_DerivMatrix;
    double *m_DerivValues;
    double *m_ExtReals;
    int m_ExtIntIn;
    int m_NumDerivs;
    DLLFunction *m_Function;
    int m_ExtInt;
    int m_NumSolverInputs;
    int m_NumInputVars;
    int m_NumOutputs;
    int m_NumInputElements;
    int m_NumOutputVars;
    QX_VarParamProp **m_Vars;
    QX_VarParamProp **m_VarCursor;
    bool m_HostFlag;
    bool m_InputsChanged;

    // Host-private state (stand-in: procedures.cpp).
    int m_LastCall;     // type of the latest call judged by CheckIFailAndOutputs; -2 for none
    int m_PackWords;    // words of m_PackBuffer
    int m_OutputWord;   // first word of the outputs in m_PackBuffer
    int m_VarSlots;     // entries of m_Vars
    int m_DerivSlots;   // doubles of m_DerivValues
    int m_MatrixSlots;  // doubles of m_DerivMatrix when the host made it
    bool m_ModeFlag;
    int m_Mode;
    QX_IncrementalUpdate *m_Controller;
};

// The base of procedures written for the C calling convention: offsets count
// from 0, strings are NUL-terminated in fields of TypeSize(5) bytes.
class QX_HOST_API QX_ProcedureType_C : public QX_ProcedureType {
public:
    QX_ProcedureType_C();
    QX_ProcedureType_C(const QX_ProcedureType_C &);
    QX_ProcedureType_C &operator=(const QX_ProcedureType_C &);
    ~QX_ProcedureType_C() override;

protected:
    bool IsFortran() const;
    bool PackStr(char *destination, const char *text);
    bool PackStringArray(char *destination, int dims, const int *sizes);
    int LanguageBaseIndex() const;
    void FinalizeConstruction(int firstOutputWord, int words);
    void HandleDerivatives(bool negate);
};

// One equation of a procedure call: output variable minus the procedure's
// output element.
class QX_HOST_API QX_ProcedureEquationType : public QX_EquationType {
public:
    QX_ProcedureEquationType(QX_ProcedureType *procedure, int element, int flags, QX_Containable *owner,
                             const char *text, int counter, int mode, const char *name);
    ~QX_ProcedureEquationType() override;
    virtual int ProcedureEquation(int) const;
    virtual int Precall(bool);
    virtual int Postcall(bool);
    virtual bool Torn() const;
    virtual QX_Variable *OutputVar() const;
    virtual bool IsConditional() const;

    QX_ProcedureType *m_Procedure;
    int m_Element;
};
