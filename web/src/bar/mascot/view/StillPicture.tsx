// The prepared picture of the mascot in its idle pose: shown under energy saver, while hidden,
// and whenever 3-D drawing fails.
import stillUrl from "./tavro-static.png";

export const STILL_PICTURE_URL = stillUrl;

export function StillPicture({ size, left, top }: { size: number; left?: number; top?: number }) {
  return (
    <img
      className="mascot-still"
      src={stillUrl}
      alt=""
      width={size}
      height={size}
      draggable={false}
      style={{
        position: left === undefined ? undefined : "absolute",
        left,
        top,
        width: size,
        height: size,
        pointerEvents: "none",
      }}
    />
  );
}
