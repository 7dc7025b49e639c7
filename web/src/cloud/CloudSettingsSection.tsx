// The cloud account's panels inside the settings layer.
import type { WorkspacePageModel } from "../views/pageModel";

export function CloudSettingsSection(props: { model: WorkspacePageModel }): null {
  void props;
  return null;
}
