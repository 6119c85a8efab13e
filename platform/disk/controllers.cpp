// Registration of the disk controllers as device models of the machine.
#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/machine/machine.h"

void AtControllerAttach();
void AtControllerDetach();
void ScsiAdaptersBoot();
void ScsiAdaptersAttach();
void ScsiAdaptersDetach();
void AbiosRegister();
void AbiosBoot();
void AbiosDetach();
void ImageDriveRegister();

namespace {

void Attach() {
  // Another program may have written the images since this one last looked.
  DiskBumpGeneration();
  AtControllerAttach();
  ScsiAdaptersAttach();
}

void Detach() {
  AtControllerDetach();
  ScsiAdaptersDetach();
  AbiosDetach();
  DiskForgetTable();
}

}  // namespace

void DiskControllersBoot() {
  ScsiAdaptersBoot();
  AbiosBoot();
}

void DiskControllersRegister() {
  AbiosRegister();
  ImageDriveRegister();
  RegisterDevice(DeviceModel{"disk", Attach, Detach});
}
