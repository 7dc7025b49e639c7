// A still stand-in for the animated mascot: the same size and state attribute, so the frame
// is laid out as it will be once the mascot renderer is part of the page.
import type { AvatarState } from "../sources/avatar";

export function Mascot({ state, size }: { state: AvatarState; size: number }) {
  return (
    <div
      className="mascot"
      data-avatar-state={state}
      style={{ width: size, height: size }}
      aria-hidden="true"
    >
      <svg viewBox="0 0 100 100" width={size} height={size}>
        <ellipse cx="50" cy="92" rx="26" ry="4" className="mascot__shadow" />
        <circle cx="50" cy="52" r="34" className="mascot__body" />
        <circle cx="39" cy="47" r="5" className="mascot__eye" />
        <circle cx="61" cy="47" r="5" className="mascot__eye" />
        <path d="M40 64 Q50 72 60 64" className="mascot__mouth" />
      </svg>
    </div>
  );
}
