// When the bar reads its copy of the stored workspace: at once while the bar is on screen, else
// when it comes on screen or something on it needs the workspace. The bar starts hidden; a large
// stored workspace then goes once to the workspace window, which shows it first, instead of
// twice through the program at the same time.
import type { WindowRole } from "../boot/windowRole";

export type PageVisibility = {
  visible(): boolean;
  /** Calls `listener` each time the page comes on screen; returns the unsubscribe. */
  onShown(listener: () => void): () => void;
};

/** The document's own visibility; without a document the page counts as shown. */
export function documentVisibility(
  doc: Document | undefined = globalThis.document as Document | undefined,
): PageVisibility {
  if (doc === undefined) return { visible: () => true, onShown: () => () => {} };
  const visible = () => doc.visibilityState !== "hidden";
  return {
    visible,
    onShown(listener) {
      const heard = () => {
        if (visible()) listener();
      };
      doc.addEventListener("visibilitychange", heard);
      return () => doc.removeEventListener("visibilitychange", heard);
    },
  };
}

/** Whether a page reads the stored workspace as soon as it starts. */
export function readsAtStart(role: WindowRole, visibility: PageVisibility): boolean {
  return role !== "bar" || visibility.visible();
}

/** One read, begun by the first need; every need waits for that same read. */
export class ReadOnDemand {
  private reading: Promise<boolean> | undefined;

  constructor(private readonly read: () => Promise<boolean>) {}

  get started(): boolean {
    return this.reading !== undefined;
  }

  /**
   * Resolves with whether the read succeeded: a read the program refused is tried again inside
   * the session until it works; a stored text that cannot be used is shown once.
   */
  need(): Promise<boolean> {
    this.reading ??= this.read();
    return this.reading;
  }
}
