// Saving results from the workspace page: reuse the file the run already made when it still
// matches the document, else export afresh; hand the file to the guarded save; and keep the
// conflict the save dialog's refusal leaves behind until the student saves a copy or closes it.
import { localized } from "../../i18n/language";
import type { AvatarState } from "../../sources/avatar";
import type { TavroDocument } from "../../documents/model/schema";
import type { ExportFile } from "../../documents/worker/export/messages";
import { exportResult, type ResultFileFormat } from "../../documents/save/exportResult";
import { resultFileName } from "../../documents/save/resultFileName";
import { copyName, saveFile as saveOutcome } from "../../documents/save/saveFile";
import { SAVE_TEXTS } from "../../documents/save/texts";

/** What the saver needs to know of the run that made the result. */
export type SaverRun = { file?: ExportFile; fileVersion?: string; documentId?: string };

export type SaverHost = {
  run(): SaverRun | undefined;
  document(id: string): TavroDocument | undefined;
  /** The origin token of the imported file the document came from. */
  originToken(id: string): string | undefined;
  setAvatar(state: AvatarState): void;
  /** False while the editor holds an edit that does not convert into a document. */
  editValid(): boolean;
  showNotice(text: string): void;
  showError(failure: unknown): void;
};

export type SaveConflict = {
  file: ExportFile;
  originToken: string | undefined;
  /** The export's warnings, told once the copy is saved. */
  warnings?: readonly string[];
};

export class ResultSaver {
  private conflictState: SaveConflict | undefined;
  private busyState = false;
  private version = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly host: SaverHost) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes whenever the conflict or the busy state does. */
  getVersion = (): number => this.version;

  private changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  /** The refused save the conflict dialog is about, while it is open. */
  get conflict(): SaveConflict | undefined {
    return this.conflictState;
  }

  /** Whether a save is under way; a second one waits for the student's first dialog. */
  get busy(): boolean {
    return this.busyState;
  }

  /** Saves the document (or, without one, the run's file) in the format; true when saved. */
  async saveResult(format: ResultFileFormat, documentId?: string): Promise<boolean> {
    if (this.busyState) return false;
    const { host } = this;
    const document = documentId === undefined ? undefined : host.document(documentId);
    const token = document === undefined ? undefined : host.originToken(document.id);
    const run = host.run();
    const made = run?.file;
    if (made !== undefined) {
      const current =
        document !== undefined &&
        run!.documentId === document.id &&
        run!.fileVersion === document.updatedAt &&
        made.name.endsWith(`.${format}`);
      if (document === undefined || current) {
        const file =
          document === undefined ? made : { ...made, name: resultFileName(document.title, format) };
        return this.saveFile(file, token);
      }
    }
    if (document === undefined) return false;
    if (!host.editValid()) {
      host.showError(new Error(localized(SAVE_TEXTS.invalidEdit)));
      return false;
    }
    this.setBusy(true);
    let exported: Awaited<ReturnType<typeof exportResult>>;
    try {
      host.setAvatar("writing");
      exported = await exportResult(document, format);
    } catch (failure) {
      this.setBusy(false);
      host.showError(failure);
      return false;
    }
    this.setBusy(false);
    const extension = exported.file.name.slice(exported.file.name.lastIndexOf(".") + 1);
    const file = { ...exported.file, name: resultFileName(document.title, extension) };
    return this.saveFile(file, token, exported.warnings);
  }

  /**
   * Hands the file to the guarded save and tells the student what happened: once saved, the
   * name chosen in the dialog and, below it, every warning of the export.
   */
  async saveFile(
    file: ExportFile,
    originToken: string | undefined,
    warnings: readonly string[] = [],
  ): Promise<boolean> {
    if (this.busyState) return false;
    this.setBusy(true);
    const outcome = await saveOutcome(file, originToken);
    this.busyState = false;
    const { host } = this;
    // Every branch below reports the change, with the conflict already set or cleared.
    switch (outcome.kind) {
      case "saved":
        this.conflictState = undefined;
        this.changed();
        host.showNotice([`${localized(SAVE_TEXTS.saved)}${outcome.name}`, ...warnings].join("\n"));
        return true;
      case "cancelled":
        this.changed();
        host.setAvatar("idle");
        return false;
      case "conflict":
        this.conflictState = {
          file: outcome.file,
          originToken: outcome.originToken,
          ...(warnings.length > 0 && { warnings }),
        };
        this.changed();
        host.setAvatar("needsAttention");
        return false;
      case "failed":
        this.changed();
        host.showError(outcome.error);
        return false;
    }
  }

  /** The conflict dialog's action: the same file and token under the name with "-Tavro". */
  saveCopy(): Promise<boolean> {
    const conflict = this.conflictState;
    if (conflict === undefined) return Promise.resolve(false);
    return this.saveFile(
      { ...conflict.file, name: copyName(conflict.file.name) },
      conflict.originToken,
      conflict.warnings,
    );
  }

  closeConflict(): void {
    if (this.conflictState === undefined) return;
    this.conflictState = undefined;
    this.changed();
  }

  private setBusy(busy: boolean): void {
    this.busyState = busy;
    this.changed();
  }
}
