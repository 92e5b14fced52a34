// The host's inert defaults: the bodies of the host operations that only
// answer a neutral value or do nothing.  They are the host's like every host
// member (host/zidaza.h gives none a body): a library class's virtual table
// holds them by name wherever the class does not override them, and the
// library calls one directly only where it calls its base's explicitly (the
// multiport's QX_PortType::DumpStructure).  A real host has bodies of its
// own; the order of the operations in the tables is the declarations'.

#include "zidaza.h"

// QX_Update: the update protocol the host drives; nothing to update.
long QX_Update::UpdateInitialise() { return 0; }
long QX_Update::UpdateAssignments() { return 0; }
long QX_Update::UpdateEquations() { return 0; }
long QX_Update::ValidateProblem() { return 0; }
long QX_Update::UpdateProblem() { return 0; }
void QX_Update::OnDependencyChange(QX_Containable *) {}

// QX_Containable: containment, dependency and kind queries the stand-in does
// not keep; a plain containable is no array, port, multiport, structure or
// component list, and is active.
void QX_Containable::AddPropertyToContainer(QX_Containable *) {}
void QX_Containable::ReplacePropertyInContainer(QX_Containable *, QX_Containable *) {}
void QX_Containable::AddExternalToContainer(QX_Containable *) {}
void *QX_Containable::ExternalsMap() { return nullptr; }
QX_Containable *QX_Containable::FindPropertyById(int) { return nullptr; }
int QX_Containable::PropertyNameToId(const char *) { return -1; }
QX_Containable *QX_Containable::CreateMissingProperty(const char *) { return nullptr; }
QX_Containable *QX_Containable::FindExternal(const char *) { return nullptr; }
void QX_Containable::RegisterComponentListManager(IZEBAdapterComponentListManager *) {}
IZEBAdapterComponentListManager *QX_Containable::ComponentListManager() { return nullptr; }
void QX_Containable::SetUpdateController(QX_IncrementalUpdate *) {}
QX_IncrementalUpdate *QX_Containable::UpdateController() { return nullptr; }
void QX_Containable::RemoveDependenceOn(QX_Containable *) {}
bool QX_Containable::CheckForInactiveAssignmentsNeedingResetting() { return false; }
void QX_Containable::RetractNonModelAssignment() {}
void QX_Containable::ClipValue() {}
void QX_Containable::ReconcileEOToSM() {}
void QX_Containable::DestroyingEO() {}
QX_COMPONENTLISTNAME *QX_Containable::ComponentList() { return nullptr; }
bool QX_Containable::IsMatched() const { return false; }
QX_VarParamProp *QX_Containable::IsConnected() { return nullptr; }
void QX_Containable::RefreshComponents() {}
void QX_Containable::RefreshOptions() {}
void QX_Containable::SetVirtualHolder(QX_Containable *) {}
QX_Containable *QX_Containable::VirtualHolder() const { return nullptr; }
bool QX_Containable::IsAnArray() const { return false; }
bool QX_Containable::IsAMultiport() const { return false; }
bool QX_Containable::IsAPort() const { return false; }
bool QX_Containable::IsComponentListName() const { return false; }
bool QX_Containable::IsStructureType() const { return false; }
bool QX_Containable::IsValue() const { return false; }
bool QX_Containable::IsSolverVariable() const { return false; }
bool QX_Containable::IsActive() const { return true; }
QX_Containable *QX_Containable::FindPortVariable(const char *) { return nullptr; }
bool QX_Containable::MatchPortVariables(QX_Containable *) { return false; }
void QX_Containable::DumpStructure() {}
void QX_Containable::PropertyIterator(PropertyIteratorFunction, void *) {}

// QX_Type: a property that takes part in no equation and has no default
// description (its ports: objects.cpp).
bool QX_Type::IsReadOnly() const { return false; }
bool QX_Type::IsTRUVSupported() const { return false; }
QX_VarParam *QX_Type::OwnerVarParam() { return nullptr; }
void QX_Type::RemoveActivityAndCancelDependencyForPropertiesControlledBy(const QX_IncrementalUpdate *) {}
void QX_Type::PropertyChanged(QX_Containable *) {}
void QX_Type::RemoveFromDependencySystem() {}
void QX_Type::GetParamsAndActiveVars(QX_DependencyTable *) {}
int QX_Type::UpdateStatus() { return 0; }
const char *QX_Type::QX_DefaultDESCRIPTION() const { return nullptr; }
bool QX_Type::ContainerDerivesFrom(const char *) { return false; }
int QX_Type::Jacobian(double *, int, int) { return 0; }
int QX_Type::Residuals(double *, int, int) { return 0; }
void QX_Type::Reset() {}
void QX_Type::CountEqnsAndNZs(int &, int &) {}
int QX_Type::Dimensions() const { return 0; }
int QX_Type::MaxGroupNo() const { return 0; }

// QX_VarParam: free, neither a derivative nor a real variable, no PQ place
// and no variable storage.
QX_SpecType QX_VarParam::CurrSpec() const { return QX_SpecFree; }
int QX_VarParam::QX_PQCol() const { return 0; }
int QX_VarParam::QX_PQRow() const { return 0; }
bool QX_VarParam::IsDerivative() const { return false; }
bool QX_VarParam::IsRealVariable() const { return false; }
void *QX_VarParam::VarPtr() { return nullptr; }

// The parameters' and variables' default values: none (a library class
// gives its own where it has one).
QX_Value *QX_REALPARAMETER::QX_DefaultVALUE() const { return nullptr; }
QX_Value *QX_REALPARAMETER::QX_DefaultLOWER() const { return nullptr; }
QX_Value *QX_REALPARAMETER::QX_DefaultPHYSICALQUANTITY() const { return nullptr; }
QX_Value *QX_REALPARAMETER::QX_DefaultBASEUOMNAME() const { return nullptr; }
QX_Value *QX_REALPARAMETER::QX_DefaultTAG() const { return nullptr; }
QX_Value *QX_REALPARAMETER::QX_DefaultUNITS() const { return nullptr; }
QX_Value *QX_REALPARAMETER::QX_DefaultUPPER() const { return nullptr; }
QX_Value *QX_REALPARAMETER::QX_DefaultINTEGERPHYSICALQUANTITY() const { return nullptr; }
QX_Value *QX_INTEGERPARAMETER::QX_DefaultVALUE() const { return nullptr; }
QX_Value *QX_INTEGERPARAMETER::QX_DefaultLOWER() const { return nullptr; }
QX_Value *QX_INTEGERPARAMETER::QX_DefaultTAG() const { return nullptr; }
QX_Value *QX_INTEGERPARAMETER::QX_DefaultUPPER() const { return nullptr; }
QX_Value *QX_STRINGPARAMETER::QX_DefaultVALUE() const { return nullptr; }
QX_Value *QX_STRINGPARAMETER::QX_DefaultTAG() const { return nullptr; }
QX_Value *QX_STRINGPARAMETER::QX_DefaultVALID() const { return nullptr; }
const char *QX_STRINGPARAMETER::QX_VALIDValue() { return nullptr; }
void QX_GlobalStructureRefBase::RemoveActivityAndCancelDependencyForPropertiesControlledBy(QX_IncrementalUpdate *) {}
QX_Value *QX_Variable::QX_DefaultDERIVATIVE() const { return nullptr; }
QX_Value *QX_Variable::QX_DefaultSPEC() const { return nullptr; }
QX_Value *QX_Variable::QX_DefaultVALUE() const { return nullptr; }
void QX_Variable::QX_SetUOMSet(const char *) {}
const char *QX_Variable::QX_UOMSetValue() { return nullptr; }
bool QX_Variable::IsState() const { return false; }

// What a class is, by its own answer (the kind queries of QX_Containable
// and QX_VarParam).
bool QX_REALVARIABLE::IsRealVariable() const { return true; }
bool QX_PARTIALDERIVATIVE::IsDerivative() const { return true; }
bool QX_Matrix::IsAnArray() const { return true; }
bool QX_COMPONENTLISTNAME::IsComponentListName() const { return true; }
bool QX_PortType::IsAPort() const { return true; }
bool QX_MULTIPORT_BaseType::IsAMultiport() const { return true; }
bool QX_StructureType::IsStructureType() const { return true; }

// Containers and ports: no connection ports, no script, nothing to do
// before or after a call, no notifier, no connection.
QX_PortType *QX_Container::CreateConnectionPort(const char *, unsigned int) { return nullptr; }
QX_PortType *QX_Container::FindConnectionPort(const char *) { return nullptr; }
long QX_Container::Script(const char *) { return 0; }
int QX_Container::Precall(bool) { return 0; }
int QX_Container::Postcall(bool) { return 0; }
void QX_PortType::RegisterNotifier(QX_AdapterNotify *) {}
bool QX_PortType::Connect(QX_Connection *) { return false; }
bool QX_PortType::Disconnect(QX_Connection *) { return false; }

// Procedures: the operations a procedure class leaves to the host.
QX_COMPONENTLISTNAME *QX_ProcedureType::ComponentListName() const { return nullptr; }
int QX_ProcedureType::Jacobian(double *, int &) { return 0; }
int QX_ProcedureType::Residuals(double *, int &) { return 0; }
int QX_ProcedureType::Precall(bool) { return 0; }
int QX_ProcedureType::Postcall(bool) { return 0; }
void QX_ProcedureType::InitializeCStrings() {}

// A procedure equation: the element it is for, neither torn nor conditional.
int QX_ProcedureEquationType::ProcedureEquation(int) const { return m_Element; }
bool QX_ProcedureEquationType::Torn() const { return false; }
bool QX_ProcedureEquationType::IsConditional() const { return false; }
