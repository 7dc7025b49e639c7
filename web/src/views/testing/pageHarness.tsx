// A loaded page model on an in-memory draft, and a component that re-renders a view with it.
import { expect } from "vitest";
import { type ReactNode, useSyncExternalStore } from "react";
import { waitFor } from "@testing-library/react";
import { FakeDraftFile } from "../../workspace/testing/fakeDraftStore";
import type { StoredWorkspace } from "../../workspace/types";
import { WorkspacePageModel } from "../pageModel";

export async function loadedModel(
  change: (state: StoredWorkspace, model: WorkspacePageModel) => StoredWorkspace = (s) => s,
): Promise<{ model: WorkspacePageModel; file: FakeDraftFile; stop: () => void }> {
  const file = new FakeDraftFile();
  const model = new WorkspacePageModel({ store: file.storeFor("workspace") });
  const stop = model.start();
  await waitFor(() => expect(model.session.snapshot().loaded).toBe(true));
  model.session.update((state) => change(state, model));
  return { model, file, stop };
}

export function Live({
  model,
  children,
}: {
  model: WorkspacePageModel;
  children: () => ReactNode;
}) {
  useSyncExternalStore(model.subscribe, model.getVersion);
  return <>{children()}</>;
}
