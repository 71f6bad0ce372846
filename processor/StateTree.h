#pragma once

// Node types and property names of the parameter-state tree that the host stores as the plug-in's state.
namespace zundrel::presets
{
inline constexpr const char* parameterNodeType = "PARAM";
inline constexpr const char* idProperty = "id";
inline constexpr const char* valueProperty = "value";

inline constexpr const char* presetsNodeType = "presets";
inline constexpr const char* currentPresetProperty = "currentPreset";
inline constexpr const char* userPresetsNodeType = "userPresetsNode";
inline constexpr const char* userPresetStringProperty = "userPresetString";

// The preset name until a preset is selected, loaded or saved or a state is restored.
inline constexpr const char* noStateRestoredName = "NoAPVTSStateRestored";
} // namespace zundrel::presets
