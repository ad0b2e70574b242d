import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { ChevronDown, ChevronUp } from 'lucide-react';
import './NumberWithUnit.css';

export interface NumberWithUnitProps {
  value: number;
  onChange: (value: number) => void;
  /** Accessible name of the field. */
  ariaLabel: string;
  min?: number;
  max?: number;
  /** Shown beside the value; null or "" shows none. */
  unit?: string | null;
  id?: string;
  disabled?: boolean;
  /** Amount of one step of the arrows, the wheel and the buttons (default 1). */
  step?: number;
}

const HOLD_DELAY_MS = 300;
const HOLD_REPEAT_MS = 100;

/** Keeps digits and "-"; empty or "-" alone is 0, as is anything that does not start as a number. */
export function parseIntegerText(text: string): number {
  const cleaned = text.replace(/[^\d-]/g, '');
  if (cleaned === '' || cleaned === '-') return 0;
  const n = parseInt(cleaned, 10);
  return Number.isFinite(n) ? n : 0;
}

export function clampInteger(n: number, min: number, max?: number): number {
  let v = Number.isFinite(n) ? Math.trunc(n) : min;
  if (v < min) v = min;
  if (max !== undefined && v > max) v = max;
  return v;
}

/** The one integer field: filtered typing, clamping, stepping by arrows, wheel and held buttons. */
export function NumberWithUnit({ value, onChange, ariaLabel, min = 0, max, unit = 'ms', id, disabled, step: stepSize = 1 }: NumberWithUnitProps) {
  const shown = clampInteger(typeof value === 'number' ? value : min, min, max);
  const [draft, setDraft] = useState<string | null>(null);
  const current = useRef(shown);
  current.current = shown;
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const input = useRef<HTMLInputElement>(null);
  const hold = useRef<{ delay?: ReturnType<typeof setTimeout>; repeat?: ReturnType<typeof setInterval> }>({});
  const pointerStepped = useRef(false);

  const commit = (n: number) => {
    const next = clampInteger(n, min, max);
    current.current = next;
    onChangeRef.current(next);
  };
  const step = (delta: number) => {
    setDraft(null);
    commit(current.current + delta * stepSize);
  };
  const stopHold = () => {
    clearTimeout(hold.current.delay);
    clearInterval(hold.current.repeat);
    hold.current = {};
  };
  useEffect(() => stopHold, []);

  // The wheel steps only the focused field, so that scrolling the page past it changes nothing.
  useEffect(() => {
    const el = input.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (document.activeElement !== el || e.deltaY === 0) return;
      e.preventDefault();
      step(e.deltaY < 0 ? 1 : -1);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  });

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      step(e.key === 'ArrowUp' ? 1 : -1);
    }
  };

  const startHold = (delta: number) => (e: PointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0 || disabled) return;
    e.preventDefault();
    pointerStepped.current = true;
    stopHold();
    step(delta);
    hold.current.delay = setTimeout(() => {
      hold.current.repeat = setInterval(() => step(delta), HOLD_REPEAT_MS);
    }, HOLD_DELAY_MS);
  };
  // A click from the keyboard steps once; one that ends a pointer press has already stepped.
  const onClick = (delta: number) => () => {
    if (pointerStepped.current) {
      pointerStepped.current = false;
      return;
    }
    step(delta);
  };

  const showUnit = unit !== null && unit !== '';
  return (
    <span className={['number-with-unit', disabled && 'number-with-unit-disabled'].filter(Boolean).join(' ')}>
      <input
        ref={input}
        id={id}
        type="text"
        inputMode="numeric"
        role="spinbutton"
        aria-label={ariaLabel}
        aria-valuenow={shown}
        aria-valuemin={min}
        aria-valuemax={max}
        className="number-with-unit-input"
        disabled={disabled}
        value={draft ?? String(shown)}
        onChange={(e) => {
          const kept = e.target.value.replace(/[^\d-]/g, '');
          setDraft(kept);
          commit(parseIntegerText(kept));
        }}
        onBlur={() => setDraft(null)}
        onKeyDown={onKeyDown}
      />
      {showUnit && <span className="number-with-unit-unit">{unit}</span>}
      <span className="number-with-unit-steps">
        <button
          type="button"
          aria-label="Increase value"
          tabIndex={-1}
          disabled={disabled}
          onPointerDown={startHold(1)}
          onPointerUp={stopHold}
          onPointerLeave={stopHold}
          onPointerCancel={stopHold}
          onClick={onClick(1)}
        >
          <ChevronUp size={11} aria-hidden="true" />
        </button>
        <button
          type="button"
          aria-label="Decrease value"
          tabIndex={-1}
          disabled={disabled}
          onPointerDown={startHold(-1)}
          onPointerUp={stopHold}
          onPointerLeave={stopHold}
          onPointerCancel={stopHold}
          onClick={onClick(-1)}
        >
          <ChevronDown size={11} aria-hidden="true" />
        </button>
      </span>
    </span>
  );
}

export default NumberWithUnit;
