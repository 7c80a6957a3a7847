/*
 * Keeps a switch module's configuration in two copies, one as read and one being edited. The
 * getters and setters build an atom over the switch itself, which fetches and stores the working
 * copy through GetCommand and PutCommand, so an edit stays in memory until Commit. Commit writes
 * the edits and reads the module back, Revert drops them, and blinking sends a separate copy at
 * once. A default-constructed switch has no executor and no configurations, which is why the
 * methods using them directly check for null first.
 */
#include "model/devices/Switch.h"

#include <algorithm>
#include <cstring>

#include "atoms/RedundancyAccessFields.h"
#include "commands/buffers/QBasicBuffer.h"
#include "model/keys/KeyGenerator.h"
#include "model/devices/PathContext.h"

SwitchContext::~SwitchContext() { switch_ = nullptr; }
bool SwitchContext::HasSwitch() const { return switch_ != nullptr; }
Switch* SwitchContext::GetSwitch() const { return switch_; }
void SwitchContext::SetSwitch(Switch* aSwitch) { switch_ = aSwitch; }
// A part that names no switch is valid. Switch::IsValid does not consult its context, so the two
// cannot call each other in circles.
bool SwitchContext::IsValid() const { return switch_ == nullptr || switch_->IsValid(); }

namespace {

// Relies on the assignment keeping the length of its target: with length 4, a value of 6 bytes
// loses its last two and one of 2 bytes ends in two zeros.
STRUCT Fitted(const STRUCT& value, unsigned short length) {
    STRUCT fitted(length);
    fitted = value;
    return fitted;
}

// Only the bytes of the text are copied, so the padding comes from the new STRUCT. A text as long
// as the field or longer leaves no NUL at the end, which FieldText allows for.
STRUCT TextField(const std::string& text, unsigned short length) {
    STRUCT field(length);
    std::memcpy(field.GetData(), text.data(), std::min<size_t>(text.size(), length));
    return field;
}

// The text of a NUL-padded field; a field filled to its end has no NUL.
std::string FieldText(const STRUCT& field) {
    const auto* bytes = reinterpret_cast<const char*>(field.GetData());
    if (bytes == nullptr) return std::string();
    return std::string(bytes, strnlen(bytes, field.GetLength()));
}

// The command's 352 bytes; fill bytes when it holds no data.
QBasicBuffer BytesOf(QCmdSwitchConfiguration command) {
    QBasicBuffer bytes(QCmdSwitchConfiguration::kLength);
    // The cursor moves on this function's own copy, so the caller's command is not disturbed.
    command.SetCursor(0).Get(bytes);
    return bytes;
}

bool HasNonZeroByte(const STRUCT& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; });
}

// A command source over a configuration that is sent at once.
class BlinkCommandSource : public ICommandSource<QCmdSwitchConfiguration> {
public:
    explicit BlinkCommandSource(QCmdSwitchConfiguration& command) : command_(command) {}
    void GetCommand(QCmdSwitchConfiguration& out) override { out = command_; }
    void PutCommand(const QCmdSwitchConfiguration& in) override { command_ = in; }

private:
    // Not owned; the configuration has to outlive the source and the atom that uses it.
    QCmdSwitchConfiguration& command_;
};

}  // namespace

Switch::Switch() = default;

Switch::Switch(QBusInterface& bus, uint16_t handle, const QHostControllerPtr& hostAdapter)
    : hostAdapter_(hostAdapter),
      executor_(std::make_unique<CommandExecutor>(bus, handle)),
      asRead_(std::make_unique<QCmdSwitchConfiguration>()),
      working_(std::make_unique<QCmdSwitchConfiguration>()),
      worldWideName_(WorldWideNameSource::ReadWorldWideName(bus, handle, false)) {
    // Both calls wait for the body, when the members are built: the key comes back through SetKey,
    // and Refresh needs the executor and both configurations.
    KeyGenerator().AssignKey(*this);
    Refresh();
}

Switch::Switch(const Switch& other)
    : CSignature(other),
      WorldWideNameSource(other),
      ContextReceiver<QScsiController>(other),
      ICommandSource<QCmdSwitchConfiguration>(other),
      IKeyReceiver(other) {
    CopyFrom(other);
}

Switch& Switch::operator=(const Switch& other) {
    if (this != &other) {
        CSignature::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void Switch::CopyFrom(const Switch& other) {
    hostAdapter_ = other.hostAdapter_;
    executor_ = other.executor_ ? std::make_unique<CommandExecutor>(*other.executor_) : nullptr;
    // Dropped even if the source has no context, so an assigned switch does not keep its old one.
    context_.reset();
    if (other.context_) TakeContext(*other.context_);
    key_ = other.key_;
    worldWideName_ = other.worldWideName_;
    if (other.asRead_) {
        asRead_ = std::make_unique<QCmdSwitchConfiguration>(*other.asRead_);
        working_ = std::make_unique<QCmdSwitchConfiguration>(*other.asRead_);
        // A source without valid data has nothing to copy, so the module is asked again. Copying a
        // switch can therefore send a command, and can leave faults in the copy.
        if (!asRead_->IsDataValid()) Refresh();
    } else {
        asRead_.reset();
        working_.reset();
    }
}

Switch::~Switch() = default;

void Switch::TakeContext(const ContextCapsule& context) {
    context_ = context.Clone();
    if (auto* part = dynamic_cast<SwitchContext*>(context_.get())) part->SetSwitch(this);
}

void Switch::ReceiveContext(const ContextCapsule& context) {
    context_.reset();
    TakeContext(context);
}

bool Switch::IsValid() const {
    // The configurations are tested for being there, not for holding data; a failed read shows in
    // HasFaults instead.
    return CSignature::IsValid() && executor_ && executor_->IsValid() && asRead_ && working_ && GetKey().IsValid() &&
           !worldWideName_.IsEmpty();
}

void Switch::GetCommand(QCmdSwitchConfiguration& out) {
    // Without a configuration the caller's command is left as it was.
    if (working_) out = *working_;
}

void Switch::PutCommand(const QCmdSwitchConfiguration& in) {
    if (working_) *working_ = in;
}

// Answered from the working copy, so it tells the state at the last read, not the present one.
bool Switch::IsLinkActive() { return SwitchLinkStateOf(SwitchLinkWordAtom(this).Value()) == 1; }

STRUCT Switch::GetIpAddress() { return SwitchAddressAtom(this).Value(); }
void Switch::SetIpAddress(const STRUCT& address) { SwitchAddressAtom(this) = Fitted(address, kSwitchAddressLength); }
STRUCT Switch::GetGatewayAddress() { return SwitchGatewayAtom(this).Value(); }
void Switch::SetGatewayAddress(const STRUCT& address) {
    SwitchGatewayAtom(this) = Fitted(address, kSwitchAddressLength);
}
STRUCT Switch::GetSubnetMask() { return SwitchSubnetMaskAtom(this).Value(); }
void Switch::SetSubnetMask(const STRUCT& mask) { SwitchSubnetMaskAtom(this) = Fitted(mask, kSwitchAddressLength); }

std::string Switch::GetName() { return FieldText(SwitchNameAtom(this).Value()); }
void Switch::SetName(const std::string& name) { SwitchNameAtom(this) = TextField(name, kSwitchNameLength); }
std::string Switch::GetReadCommunity() { return FieldText(SwitchReadCommunityAtom(this).Value()); }
void Switch::SetReadCommunity(const std::string& community) {
    SwitchReadCommunityAtom(this) = TextField(community, kSwitchCommunityLength);
}
std::string Switch::GetWriteCommunity() { return FieldText(SwitchWriteCommunityAtom(this).Value()); }
void Switch::SetWriteCommunity(const std::string& community) {
    SwitchWriteCommunityAtom(this) = TextField(community, kSwitchCommunityLength);
}

std::string Switch::GetSlot() const {
    const auto& bytes = worldWideName_.GetBytes();
    // A last byte of 0xcb has 0x08 set and gives "2"; 0xc3 does not and gives "1", as does an
    // empty name.
    return !bytes.empty() && (bytes.back() & 0x08) != 0 ? "2" : "1";
}

DKey Switch::GetKey() const {
    const QIdentity<DKey>* identity = key_.Get<QIdentity<DKey>>();
    return identity ? identity->GetValue() : DKey();
}

std::unique_ptr<ContextCapsule> Switch::CloneContext() const { return context_ ? context_->Clone() : nullptr; }

void Switch::ClearFaults() {
    if (executor_) executor_->ClearFaults();
}

QErrorList Switch::GetFaults() const {
    QErrorList faults;
    if (!executor_) return faults;
    for (QErrorListIterator it = executor_->GetFaults(); it.HasCurrent(); ++it) faults.Add(*it.Current());
    return faults;
}

bool Switch::HasFaults() const { return executor_ && executor_->HasFaults(); }

void Switch::Refresh() {
    if (!executor_ || !asRead_ || !working_) return;
    // Earlier faults go first, so that HasFaults afterwards speaks of this read.
    executor_->ClearFaults();
    // Cleared before the read so that a failure leaves it cleared; CopyFrom goes by this flag. The
    // working copy is overwritten either way, so edits are lost even when the read fails.
    asRead_->SetDataValid(false);
    executor_->Read(*asRead_);
    *working_ = *asRead_;
}

bool Switch::IsModified() const {
    if (!asRead_ || !working_) return false;
    // Comparing bytes means that an edit set back to its old value is no change. Two
    // configurations without data both yield fill bytes and count as unmodified.
    const QBasicBuffer read = BytesOf(*asRead_), edited = BytesOf(*working_);
    return std::memcmp(read.GetData(), edited.GetData(), QCmdSwitchConfiguration::kLength) != 0;
}

void Switch::Commit(QError& error) {
    // With nothing to write, error stays as the caller passed it, and the same holds after a
    // successful write.
    if (!executor_ || !IsModified()) return;
    // Set aside so that the edits can be put back whatever the write does to the working copy.
    const QCmdSwitchConfiguration kept = *working_;
    executor_->WriteIfFilled(*working_);
    if (executor_->HasFaults()) {
        *working_ = kept;
        // Without the flag BytesOf would yield fill bytes instead of the edits, and a repeated
        // Commit could not compare them.
        working_->SetDataValid(true);
        error = QError(kFaultSwitchWrite);
        // The failure now travels in error, so it is not left in the executor as well.
        executor_->ClearFaults();
        return;
    }
    // Both copies now show what the module reports. A failure of this read is not put in error; it
    // shows in HasFaults.
    Refresh();
}

void Switch::Revert() {
    if (asRead_ && working_) *working_ = *asRead_;
}

void Switch::StartBlinking() { BlinkFor(kSwitchBlinkOn); }
void Switch::StopBlinking() { BlinkFor(kSwitchBlinkOff); }

void Switch::BlinkFor(unsigned short duration) {
    if (!executor_ || !asRead_) return;
    QCmdSwitchConfiguration blink = *asRead_;
    BlinkCommandSource source(blink);
    SwitchBlinkAtom blinkWord(&source);
    // The assignment stores through the source into the local copy, so it has to come before the
    // write. Neither member configuration changes, and IsModified answers as before.
    blinkWord = duration;
    executor_->Write(blink);
}

bool Switch::IsIpConfigurationValid() {
    STRUCT address = GetIpAddress(), gateway = GetGatewayAddress(), mask = GetSubnetMask();
    if (!HasNonZeroByte(address)) return false;
    // A gateway of zeros counts as none, and the mask is then not looked at.
    if (!HasNonZeroByte(gateway)) return true;
    // Compared under the mask byte by byte: with mask byte 240, address byte 18 and gateway byte
    // 30 both give 16 and match, while gateway byte 33 gives 32 and fails. A mask of zeros lets
    // every gateway pass.
    for (unsigned short i = 0; i < kSwitchAddressLength; ++i)
        if ((*address[i] & *mask[i]) != (*gateway[i] & *mask[i])) return false;
    return true;
}
