// The bodies of the 24 methods, each run in a MethodFrame.
#pragma once

namespace zorqlt {

class MethodFrame;

// Remote calibration and its follow-up methods.
void RemoteCalibration(MethodFrame& f);
void ShowCalibrationParameters(MethodFrame& f);
void CalibrationEndedWithErrors(MethodFrame& f);
void CalibrationEndedWithoutErrors(MethodFrame& f);
void UpdateCalibrationParameters(MethodFrame& f);
void CancelCalibrationTemperature(MethodFrame& f);
void LeaveRemoteCalibration(MethodFrame& f);
void CancelCalibrationMenu(MethodFrame& f);

// Parameter editing.
void MaskStateOperationMode(MethodFrame& f);
void EditPvUnit(MethodFrame& f);
void EditCellConstant(MethodFrame& f);
void EditInstallationFactor(MethodFrame& f);
void EditProcessTable(MethodFrame& f);
void EditConcentrationPoints(MethodFrame& f);
void EditAlphaPoints(MethodFrame& f);
void EditAlphaTemperature(MethodFrame& f);

// Service and diagnosis.
void WriteProtectNotice(MethodFrame& f);
void SecurityLocking(MethodFrame& f);
void ShowDiagnosisCode(MethodFrame& f);
void ShowSoftwareVersion(MethodFrame& f);
void ShowHardwareVersion(MethodFrame& f);
void SetDefaultValues(MethodFrame& f);
void UpdateMatrix(MethodFrame& f);
void ResetConfigurationChangedFlag(MethodFrame& f);

}  // namespace zorqlt
