// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MarkdownEditor } from './MarkdownEditor';
import { MarkdownView } from './MarkdownView';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
let root: Root | null = null;
let host: HTMLElement;
const mount = (el: JSX.Element) => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(el));
};
afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
});
const key = (el: Element, init: KeyboardEventInit) => act(() => void el.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })));
const type = (el: HTMLTextAreaElement, text: string) =>
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    setter.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });

describe('MarkdownEditor', () => {
  it('shows the placeholder, edits on click, saves with Ctrl+Enter', () => {
    const onChange = vi.fn();
    mount(<MarkdownEditor value="" onChange={onChange} placeholder="Say something" label="Folder description" />);
    expect(host.textContent).toContain('Say something');
    act(() => (host.querySelector('[role=button]') as HTMLElement).click());
    const area = host.querySelector('textarea')!;
    expect(area.getAttribute('aria-label')).toBe('Folder description');
    type(area, 'hello');
    key(area, { key: 'Enter', ctrlKey: true });
    expect(onChange).toHaveBeenCalledWith('hello');
    expect(host.querySelector('textarea')).toBeNull();
  });

  it('Escape discards the draft', () => {
    const onChange = vi.fn();
    mount(<MarkdownEditor value="kept" onChange={onChange} />);
    act(() => (host.querySelector('[role=button]') as HTMLElement).click());
    const area = host.querySelector('textarea')!;
    type(area, 'changed');
    key(area, { key: 'Escape' });
    expect(onChange).not.toHaveBeenCalled();
    expect(host.textContent).toContain('kept');
  });

  it('Tab inserts two spaces; the bold button wraps the default text; preview shows "Nothing to preview."', () => {
    mount(<MarkdownEditor value="" onChange={() => {}} />);
    act(() => (host.querySelector('[role=button]') as HTMLElement).click());
    const area = host.querySelector('textarea')!;
    key(area, { key: 'Tab' });
    expect(area.value).toBe('  ');
    act(() => (host.querySelector('[aria-label^="Bold"]') as HTMLElement).click());
    expect(host.querySelector('textarea')!.value).toBe('  **bold text**');
    type(host.querySelector('textarea')!, '');
    act(() => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Preview')!.click());
    expect(host.textContent).toContain('Nothing to preview.');
  });
});

describe('MarkdownView', () => {
  it('renders GFM and single line breaks, never raw HTML', () => {
    mount(<MarkdownView text={'a\nb\n\n| x |\n|---|\n| 1 |\n\n<img src=x onerror="alert(1)"><script>boom()</script>'} />);
    expect(host.querySelector('br')).not.toBeNull();
    expect(host.querySelector('table')).not.toBeNull();
    expect(host.querySelector('img, script')).toBeNull();
    expect(host.innerHTML).not.toContain('onerror');
  });
});
