import { useEffect, useRef, useState } from 'react';
import { Check } from 'lucide-react';
import { DEFAULT_ENV_COLOR, ENV_PALETTE, hexToHue, hueToHex, isPaletteColor } from './environmentLogic';

/** The colour square of an environment and its picker: the palette and a hue slider. */
export function ColorPicker({ color, onChange }: { color: string | undefined; onChange: (c: string) => void }) {
  const [open, setOpen] = useState(false);
  const [hue, setHue] = useState(() => (color ? hexToHue(color) : 200));
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    setHue(color ? hexToHue(color) : 200);
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        setOpen(false);
      }
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey, true);
    };
    // The slider starts from the colour at the moment the picker opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
  const shown = color ?? DEFAULT_ENV_COLOR;
  const custom = !!color && !isPaletteColor(color);
  return (
    <div className="env-color" ref={box}>
      <button
        type="button"
        className="env-color-square"
        aria-label="Change color"
        aria-expanded={open}
        style={{ background: shown }}
        onClick={() => setOpen((o) => !o)}
      />
      {open && (
        <div className="env-color-popover" role="group" aria-label="Environment color">
          <div className="env-color-swatches">
            {ENV_PALETTE.map((c) => {
              const chosen = (color ?? DEFAULT_ENV_COLOR).toLowerCase() === c;
              return (
                <button
                  key={c}
                  type="button"
                  className="env-color-swatch"
                  aria-label={c}
                  aria-pressed={chosen}
                  style={{ background: c }}
                  onClick={() => onChange(c)}
                >
                  {chosen && <Check size={12} aria-hidden="true" />}
                </button>
              );
            })}
          </div>
          <label className="env-hue">
            <span className="env-hue-label">{custom ? `Custom ${shown}` : 'Custom'}</span>
            <input
              type="range"
              min={0}
              max={359}
              value={hue}
              aria-label="Color hue"
              onChange={(e) => {
                const h = Number(e.target.value);
                setHue(h);
                onChange(hueToHex(h));
              }}
            />
          </label>
        </div>
      )}
    </div>
  );
}
