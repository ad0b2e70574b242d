// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import NumberWithUnit, { parseIntegerText } from './NumberWithUnit';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Harness({ initial = 0, min, max, unit, log }: { initial?: number; min?: number; max?: number; unit?: string | null; log: number[] }) {
  const [v, setV] = useState(initial);
  return (
    <NumberWithUnit
      ariaLabel="Field"
      value={v}
      min={min}
      max={max}
      unit={unit}
      onChange={(n) => {
        log.push(n);
        setV(n);
      }}
    />
  );
}

const field = () => screen.getByRole('spinbutton', { name: 'Field' }) as HTMLInputElement;

describe('parseIntegerText', () => {
  it.each([
    ['1a2', 12],
    ['', 0],
    ['-', 0],
    ['-7', -7],
    ['abc', 0],
    ['5 000 ms', 5000],
    ['1-2', 1],
    ['--3', 0],
  ])('%j gives %d', (text, n) => expect(parseIntegerText(text)).toBe(n));
});

describe('NumberWithUnit', () => {
  it('typing keeps only digits and "-" and stores the number', () => {
    const log: number[] = [];
    render(<Harness log={log} initial={5000} />);
    fireEvent.change(field(), { target: { value: '1a2' } });
    expect(field().value).toBe('12');
    expect(log.at(-1)).toBe(12);
    fireEvent.change(field(), { target: { value: '' } });
    expect(log.at(-1)).toBe(0);
    expect(screen.getByText('ms')).toBeTruthy();
  });

  it.each([
    ['4', 8],
    ['40', 36],
    ['14', 14],
    ['-3', 8],
  ])('clamps %s into 8..36 as %d', (typed, stored) => {
    const log: number[] = [];
    render(<Harness log={log} initial={12} min={8} max={36} unit="px" />);
    fireEvent.change(field(), { target: { value: typed } });
    expect(log.at(-1)).toBe(stored);
    fireEvent.blur(field());
    expect(field().value).toBe(String(stored));
  });

  it('arrow keys and the wheel (while focused) step by one within the bounds', () => {
    const log: number[] = [];
    render(<Harness log={log} initial={35} min={8} max={36} />);
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    expect(log).toEqual([36, 36]);
    fireEvent.wheel(field(), { deltaY: 100 });
    expect(log).toHaveLength(2);
    field().focus();
    fireEvent.wheel(field(), { deltaY: 100 });
    fireEvent.wheel(field(), { deltaY: -100 });
    expect(log).toEqual([36, 36, 35, 36]);
  });

  it('a step size moves arrows by that amount, clamped at the bounds', () => {
    const log: number[] = [];
    function Stepped() {
      const [v, setV] = useState(0);
      return <NumberWithUnit ariaLabel="Field" value={v} max={250} step={100} onChange={(n) => (log.push(n), setV(n))} />;
    }
    render(<Stepped />);
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowDown']) fireEvent.keyDown(field(), { key });
    expect(log).toEqual([100, 200, 250, 150]);
  });

  it('a held button steps once, then after 300 ms every 100 ms, until released', () => {
    vi.useFakeTimers();
    const log: number[] = [];
    render(<Harness log={log} initial={10} />);
    const up = screen.getByRole('button', { name: 'Increase value' });
    fireEvent.pointerDown(up, { button: 0 });
    expect(log).toEqual([11]);
    act(() => void vi.advanceTimersByTime(299));
    expect(log).toEqual([11]);
    act(() => void vi.advanceTimersByTime(1));
    expect(log).toEqual([11]);
    act(() => void vi.advanceTimersByTime(100));
    expect(log).toEqual([11, 12]);
    act(() => void vi.advanceTimersByTime(200));
    expect(log).toEqual([11, 12, 13, 14]);
    fireEvent.pointerUp(up);
    fireEvent.click(up);
    act(() => void vi.advanceTimersByTime(1000));
    expect(log).toEqual([11, 12, 13, 14]);
    expect(field().value).toBe('14');
  });

  it('the decrease button stops at the minimum; a keyboard click steps once', () => {
    const log: number[] = [];
    render(<Harness log={log} initial={1} />);
    const down = screen.getByRole('button', { name: 'Decrease value' });
    fireEvent.click(down);
    fireEvent.click(down);
    expect(log).toEqual([0, 0]);
  });

  it('shows no unit when told so', () => {
    render(<Harness log={[]} unit={null} />);
    expect(screen.queryByText('ms')).toBeNull();
  });
});
