// The document engine behind `SourceEngine`: file import, pictures, local text recognition
// and PDF merging. The engine works on byte arrays; the stored workspace keeps plain number
// lists after loading, so sources are converted on the way in and out.
import type { OcrSource } from "../documents/sources";
import { localized } from "../i18n/language";
import type { StoredSource } from "../workspace/types";
import type { SourceEngine } from "./engine";
import { isCutOffPicture } from "./pictureEnd";

// The readers are loaded with the first file, not with the window.
const readers = () => import("../documents/sources");
type Readers = Awaited<ReturnType<typeof readers>>;

/** Why a picture was refused, in words that name it: too large, cut off, or unreadable. */
function pictureRefusal(
  {
    pictureDimensions,
    decodableDimensions,
    pictureTooLarge,
    pictureCutOff,
    pictureRefused,
  }: Readers,
  bytes: Uint8Array,
  name: string,
) {
  const size = pictureDimensions(bytes);
  if (size !== undefined && !decodableDimensions(bytes) && size.width > 0 && size.height > 0)
    return pictureTooLarge(name, size.width, size.height);
  if (isCutOffPicture(bytes)) return pictureCutOff(name);
  return pictureRefused(name);
}

const asBytes = (bytes: ArrayLike<number> | undefined) =>
  bytes === undefined ? undefined : bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);

type EngineSource = OcrSource & { stored: StoredSource };

function toEngine(source: StoredSource): EngineSource {
  const converted: EngineSource = {
    context: source.context,
    stored: source,
    warnings: source.warnings,
  };
  const pdf = asBytes(source.pdf);
  const snapshot = asBytes(source.snapshot);
  if (pdf !== undefined) converted.pdf = pdf;
  if (snapshot !== undefined) converted.snapshot = snapshot;
  if (source.scanPages !== undefined) converted.scanPages = source.scanPages;
  if (source.ocr !== undefined) converted.ocr = source.ocr as OcrSource["ocr"];
  return converted;
}

function fromEngine(source: EngineSource): StoredSource {
  const stored: StoredSource = {
    ...source.stored,
    context: source.context,
    warnings: source.warnings ?? source.stored.warnings,
  };
  if (source.ocr !== undefined) stored.ocr = source.ocr as StoredSource["ocr"];
  if (source.scanPages !== undefined) stored.scanPages = source.scanPages;
  return stored;
}

export const documentSourceEngine: SourceEngine = {
  async importFile(file, { signal }) {
    const { importFile } = await readers();
    return importFile(file, signal === undefined ? {} : { signal });
  },
  async preparePicture(bytes, name) {
    const loaded = await readers();
    try {
      return await loaded.preparePicture(bytes);
    } catch (error) {
      if (loaded.isUnreadablePicture(error))
        throw new loaded.OcrError(localized(pictureRefusal(loaded, bytes, name)));
      throw error;
    }
  },
  async recognizeSourceText(sources, { signal, isCurrent, onLabel, commit }) {
    const { recognizeSourceText } = await readers();
    // The engine compares run generations; the ask handler knows only whether its run is current.
    const generation = 1;
    const done = await recognizeSourceText(sources.map(toEngine), signal, generation, onLabel, {
      generation: () => (isCurrent() ? generation : generation + 1),
      commit: (source) => commit(fromEngine(source)),
    });
    return done.map(fromEngine);
  },
  async mergePdfs(files, signal) {
    const { mergePdfs } = await readers();
    return mergePdfs(files, signal);
  },
};
