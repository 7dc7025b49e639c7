// The one result saver of a workspace page, shared by everything on the page that saves (the
// result view's buttons, the ask field's save action), so that they share its conflict dialog.
import type { WorkspacePageModel } from "../pageModel";
import { ResultSaver } from "./resultSaver";

const savers = new WeakMap<WorkspacePageModel, ResultSaver>();

export function resultSaverFor(model: WorkspacePageModel): ResultSaver {
  let saver = savers.get(model);
  if (saver === undefined) {
    saver = new ResultSaver({
      run: () => model.ask.run,
      document: (id) => model.workspace.documents.find((entry) => entry.id === id),
      originToken: (id) => model.workspace.documentOrigins?.[id],
      setAvatar: (state) => model.setAvatar(state),
      editValid: () => model.page?.editorValid !== false,
      showNotice: (text) => model.showNotice(text),
      showError: (failure) => model.showError(failure),
    });
    savers.set(model, saver);
  }
  return saver;
}
