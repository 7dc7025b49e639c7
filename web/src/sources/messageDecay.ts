// The page's notice and error texts and the mascot's answer to them. A notice cheers the mascot
// (unless a run is on) and clears after 4.2 s; an error shows "error" and clears after 9 s. Each
// clearing returns the mascot to idle only while no run and no add is going on. An error shown
// while the workspace could not be saved is about that save: it goes as soon as saving works.
import type { AvatarState } from "./avatar";

const NOTICE_MS = 4_200;
const ERROR_MS = 9_000;

export type MessageHost = {
  set: (change: { notice?: string; error?: string; avatar?: AvatarState }) => void;
  avatar: () => AvatarState;
  runActive: () => boolean;
  /** No run and no pending add: the mascot may settle. */
  calm: () => boolean;
  /** The page holds changes it cannot store right now. */
  unsaved?: () => boolean;
};

export class MessageDecay {
  private noticeTimer: ReturnType<typeof setTimeout> | undefined;
  private errorTimer: ReturnType<typeof setTimeout> | undefined;
  private errorAboutSaving = false;

  constructor(private readonly host: MessageHost) {}

  showNotice(text: string): void {
    const host = this.host;
    host.set({ notice: text, ...(host.runActive() ? {} : { avatar: "success" as const }) });
    clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => {
      const settle = ["success", "needsAttention"].includes(host.avatar()) && host.calm();
      host.set({ notice: "", ...(settle ? { avatar: "idle" as const } : {}) });
    }, NOTICE_MS);
  }

  showError(text: string): void {
    const host = this.host;
    host.set({ error: text, avatar: "error" });
    this.errorAboutSaving = host.unsaved?.() === true;
    clearTimeout(this.errorTimer);
    this.errorTimer = setTimeout(() => this.clearError(), ERROR_MS);
  }

  /** Saving works again: an error shown while it did not is no longer true. */
  savingWorks(): void {
    if (!this.errorAboutSaving) return;
    clearTimeout(this.errorTimer);
    this.clearError();
  }

  private clearError(): void {
    const host = this.host;
    this.errorAboutSaving = false;
    const settle = host.avatar() === "error" && host.calm();
    host.set({ error: "", ...(settle ? { avatar: "idle" as const } : {}) });
  }

  dispose(): void {
    clearTimeout(this.noticeTimer);
    clearTimeout(this.errorTimer);
  }
}
