// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, fireEvent, act } from '@testing-library/react';
import { useState } from 'react';
import { placeMenu, ContextMenu, MenuButton, MENU_WIDTH, type MenuItem } from './Menu';
import { Dialog } from './Dialog';
import { Tabs } from './Tabs';
import { Tooltip } from './Tooltip';
import { notify, subscribeToasts, type ToastEvent } from './toast';

afterEach(cleanup);

describe('placeMenu', () => {
  const vp = { width: 1000, height: 800 };
  const size = { width: MENU_WIDTH, height: 200 };
  it.each([
    ['room on both sides', { x: 100, y: 100 }, undefined, { left: 100, top: 100 }],
    ['too far right moves left, 8 px inside', { x: 950, y: 100 }, undefined, { left: 1000 - 8 - 176, top: 100 }],
    ['no room below flips above the point', { x: 100, y: 700 }, undefined, { left: 100, top: 500 }],
    ['flips above the anchor element when given', { x: 100, y: 700 }, 680, { left: 100, top: 480 }],
    ['left edge clamps to 8', { x: -20, y: 100 }, undefined, { left: 8, top: 100 }],
    ['no room above either: bottom-aligned inside', { x: 100, y: 750 }, 100, { left: 100, top: 800 - 8 - 200 }],
  ])('%s', (_name, anchor, flipY, expected) => {
    expect(placeMenu(anchor, size, vp, flipY)).toEqual(expected);
  });
});

describe('ContextMenu', () => {
  function setup(extra: Partial<MenuItem>[] = []) {
    const ran: string[] = [];
    const items: MenuItem[] = [
      { label: 'One', action: () => ran.push('one') },
      { separator: true },
      { label: 'Off', disabled: true, action: () => ran.push('off') },
      { label: 'Two', action: () => ran.push('two') },
      { label: 'More', children: [{ label: 'Inner', action: () => ran.push('inner') }] },
      ...(extra as MenuItem[]),
    ];
    const onClose = vi.fn();
    render(<ContextMenu items={items} at={{ x: 10, y: 10 }} onClose={onClose} ariaLabel="Things" />);
    return { ran, onClose, menu: screen.getByRole('menu', { name: 'Things' }) };
  }

  it('arrow keys skip separators and disabled items and wrap', () => {
    const { menu } = setup();
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'One' }));
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'Two' }));
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'One' }));
    fireEvent.keyDown(menu, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'More' }));
  });

  it('Enter runs the item and closes; Escape closes the submenu first, then the menu', () => {
    const { menu, ran, onClose } = setup();
    fireEvent.keyDown(menu, { key: 'ArrowUp' });
    fireEvent.keyDown(menu, { key: 'ArrowRight' });
    const sub = screen.getByRole('menu', { name: 'More' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'Inner' }));
    fireEvent.keyDown(sub, { key: 'Escape' });
    expect(screen.queryByRole('menu', { name: 'More' })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(menu, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(menu, { key: 'Home' });
    fireEvent.keyDown(menu, { key: 'Enter' });
    expect(ran).toEqual(['one']);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('a click on a disabled item does nothing; a press outside closes', () => {
    const { ran, onClose } = setup();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Off' }));
    expect(ran).toEqual([]);
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalled();
  });

  it('hover opens a submenu and keepOpen items leave the menu open', () => {
    const { ran, onClose } = setup([{ label: 'Stay', keepOpen: true, action: () => ran.push('stay') }]);
    fireEvent.mouseEnter(screen.getByRole('menuitem', { name: 'More' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Inner' }));
    expect(ran).toEqual(['inner']);
    onClose.mockClear();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Stay' }));
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('MenuButton', () => {
  it('opens below itself, reports expanded, and closes on a second press', () => {
    render(<MenuButton label="Actions" text="Actions" items={() => [{ label: 'Go' }]} />);
    const btn = screen.getByRole('button', { name: 'Actions' });
    fireEvent.click(btn);
    expect(btn.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('menuitem', { name: 'Go' })).toBeTruthy();
    fireEvent.click(btn);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('Dialog', () => {
  function Harness() {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>Open it</button>
        <Dialog open={open} onClose={() => setOpen(false)} ariaLabel="Thing" closeLabel="Close thing">
          <input aria-label="Name" />
        </Dialog>
      </>
    );
  }

  it('moves focus inside, closes on Escape and on the backdrop, and gives focus back', () => {
    render(<Harness />);
    const opener = screen.getByRole('button', { name: 'Open it' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('dialog', { name: 'Thing' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Name' }));
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    fireEvent.click(opener);
    fireEvent.mouseDown(document.querySelector('.dialog-backdrop')!);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(opener);
    fireEvent.click(screen.getByRole('button', { name: 'Close thing' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  // The page as the app has it: its root, then the frames and layers the body gets on top.
  function Page() {
    const [outer, setOuter] = useState(false);
    const [inner, setInner] = useState(false);
    const [busy, setBusy] = useState(false);
    const [menu, setMenu] = useState(false);
    return (
      <>
        <button onClick={() => setOuter(true)}>Open outer</button>
        <Dialog open={outer} onClose={() => setOuter(false)} ariaLabel="Outer" closeLabel="Close outer">
          <button type="button">Choose</button>
          <input aria-label="Key" />
          {busy ? (
            <span>Working</span>
          ) : (
            <button type="button" className="btn-primary" onClick={() => setBusy(true)}>
              Go
            </button>
          )}
          <button type="button" onClick={() => setInner(true)}>
            Ask
          </button>
          <button type="button" onClick={() => setMenu(true)}>
            Menu
          </button>
          {menu && <ContextMenu items={[{ label: 'Pick', action: () => {} }]} at={{ x: 0, y: 0 }} onClose={() => setMenu(false)} ariaLabel="Picks" />}
          <Dialog open={inner} onClose={() => setInner(false)} ariaLabel="Inner">
            <button type="button">Yes</button>
          </Dialog>
        </Dialog>
      </>
    );
  }
  const behind = (el: Element) => el.hasAttribute('inert') && el.getAttribute('aria-hidden') === 'true';
  // As WebKitGTK reports them: Shift+Tab comes with the key "Unidentified" and the code "Tab".
  const tab = (shift = false) =>
    fireEvent.keyDown(document.activeElement ?? document.body, shift ? { key: 'Unidentified', code: 'Tab', shiftKey: true } : { key: 'Tab', code: 'Tab' });

  it('starts on the first field, keeps Tab inside, and makes the page behind it inert until it closes', () => {
    const { container } = render(<Page />);
    const toasts = document.createElement('div');
    toasts.setAttribute('data-over-modals', '');
    document.body.appendChild(toasts);
    const opener = screen.getByRole('button', { name: 'Open outer' });
    opener.focus();
    fireEvent.click(opener);
    const outer = screen.getByRole('dialog', { name: 'Outer' });
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Key' }));
    expect(behind(container)).toBe(true);
    expect(behind(toasts)).toBe(false);
    expect(behind(outer.parentElement!)).toBe(false);

    // Tab past the last control comes round to the first; Shift+Tab from the first goes to the last.
    screen.getByRole('button', { name: 'Menu' }).focus();
    tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close outer' }));
    tab(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Menu' }));

    // Nested: the lower frame is behind the upper one; Escape closes the upper one only.
    screen.getByRole('button', { name: 'Ask' }).focus();
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    const inner = screen.getByRole('dialog', { name: 'Inner' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Yes' }));
    expect(behind(outer.parentElement!)).toBe(true);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Inner' })).toBeNull();
    expect(inner.isConnected).toBe(false);
    expect(behind(outer.parentElement!)).toBe(false);
    expect(behind(container)).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Ask' }));

    // A menu opened from the frame stays live and keeps its own Escape.
    fireEvent.click(screen.getByRole('button', { name: 'Menu' }));
    const menu = screen.getByRole('menu', { name: 'Picks' });
    expect(menu.closest('[inert]')).toBeNull();
    fireEvent.keyDown(menu, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Outer' })).toBeTruthy();

    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(behind(container)).toBe(false);
    expect(container.hasAttribute('inert') || container.hasAttribute('aria-hidden')).toBe(false);
    expect(document.activeElement).toBe(opener);
    toasts.remove();
  });

  it('focus that falls to the page comes back; Escape and Tab work wherever the focus is', async () => {
    render(<Page />);
    const opener = screen.getByRole('button', { name: 'Open outer' });
    opener.focus();
    fireEvent.click(opener);
    const outer = screen.getByRole('dialog', { name: 'Outer' });
    const go = screen.getByRole('button', { name: 'Go' });
    go.focus();
    // The focused button goes away while its work runs.
    fireEvent.click(go);
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(document.activeElement).toBe(outer);
    tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close outer' }));

    // Even with the focus on the page itself, Tab goes into the frame and Escape closes it.
    (document.activeElement as HTMLElement).blur();
    tab(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Menu' }));
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('opens on its primary button when it has no field; a handled Escape inside does not close it', () => {
    function Confirm() {
      return (
        <Dialog open onClose={() => {}} ariaLabel="Sure" closeLabel="Close sure">
          <button type="button">Cancel</button>
          <button type="button" className="btn-primary">
            Delete
          </button>
          <div
            role="group"
            aria-label="Own keys"
            tabIndex={0}
            onKeyDown={(e) => {
              if (e.key === 'Escape') e.preventDefault();
            }}
          />
        </Dialog>
      );
    }
    render(<Confirm />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Delete' }));
    fireEvent.keyDown(screen.getByRole('group', { name: 'Own keys' }), { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Sure' })).toBeTruthy();
  });
});

describe('Tabs', () => {
  it('arrow keys move the selection and wrap', () => {
    const onChange = vi.fn();
    render(<Tabs ariaLabel="Parts" value="a" onChange={onChange} items={[{ id: 'a', label: 'A' }, { id: 'b', label: 'B' }]} />);
    fireEvent.keyDown(screen.getByRole('tab', { name: 'A' }), { key: 'ArrowLeft' });
    expect(onChange).toHaveBeenCalledWith('b');
  });
});

describe('Tooltip', () => {
  it('shows after its delay on hover and hides on leave', () => {
    vi.useFakeTimers();
    try {
      render(
        <Tooltip text="Collections">
          <button>C</button>
        </Tooltip>,
      );
      const btn = screen.getByRole('button', { name: 'C' });
      fireEvent.mouseEnter(btn);
      act(() => vi.advanceTimersByTime(149));
      expect(screen.queryByRole('tooltip')).toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(screen.getByRole('tooltip').textContent).toBe('Collections');
      fireEvent.mouseLeave(btn);
      expect(screen.queryByRole('tooltip')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('notify', () => {
  it('uses the default durations and tells listeners', () => {
    const seen: ToastEvent[] = [];
    const off = subscribeToasts((t) => seen.push(t));
    notify.success('ok');
    notify.error('bad');
    notify.info('fyi', 2000);
    off();
    expect(seen.map((t) => [t.kind, t.text, t.durationMs])).toEqual([
      ['success', 'ok', 3000],
      ['error', 'bad', 5000],
      ['info', 'fyi', 2000],
    ]);
  });
});
