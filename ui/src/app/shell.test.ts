// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { zoomInFrom, zoomOutFrom, zoomIn, zoomOut, resetZoom, currentZoom } from './zoom';
import { ageText, gitStatusText } from './gitAge';

describe('zoom steps', () => {
  it.each([
    [1, 1.1, 0.9],
    [1.95, 2, 1.9],
    [2, 2, 1.9],
    [0.55, 0.7, 0.5],
    [0.5, 0.6, 0.5],
    [1.1, 1.2, 1],
    [0.7, 0.8, 0.6],
  ])('from %f: in %f, out %f', (z, up, down) => {
    expect(zoomInFrom(z)).toBe(up);
    expect(zoomOutFrom(z)).toBe(down);
  });

  it('works on the root zoom style, 1 when unset, and is clamped at both ends', () => {
    const root = document.createElement('div');
    expect(currentZoom(root)).toBe(1);
    for (let i = 0; i < 15; i++) zoomIn(root);
    expect(currentZoom(root)).toBe(2);
    for (let i = 0; i < 20; i++) zoomOut(root);
    expect(currentZoom(root)).toBe(0.5);
    resetZoom(root);
    expect(root.style.getPropertyValue('zoom')).toBe('1');
  });
});

describe('git age text', () => {
  const now = 10 * 86_400_000;
  it.each([
    [0, 'Never'],
    [now - 59_999, 'just now'],
    [now - 60_000, '1m ago'],
    [now - 59 * 60_000, '59m ago'],
    [now - 3_600_000, '1h ago'],
    [now - 23.9 * 3_600_000, '23h ago'],
    [now - 86_400_000, '1d ago'],
    [now - 3.5 * 86_400_000, '3d ago'],
    [now + 5000, 'just now'],
  ])('exported at %d reads %j', (t, text) => {
    expect(ageText(t, now)).toBe(text);
  });
  it('says "Git" with its tooltip before the first export, else the age', () => {
    expect(gitStatusText(0, now)).toEqual({ text: 'Git', tooltip: 'Git sync enabled' });
    expect(gitStatusText(now - 120_000, now)).toEqual({ text: 'Git · 2m ago', tooltip: 'Last exported 2m ago' });
  });
});
