// @vitest-environment jsdom
import { afterEach, describe, expect, test } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Provider } from 'react-redux';
import { createAppStore } from '../../store/store';
import { openModal, setCookie } from '../../store';
import CookieManagerModal from './CookieManagerModal';

afterEach(cleanup);

function setup() {
  const store = createAppStore();
  store.dispatch(setCookie({ cookie: 'sid=abc; Path=/; HttpOnly', url: 'https://shop.test/' }));
  store.dispatch(openModal('cookies'));
  render(
    <Provider store={store}>
      <CookieManagerModal />
    </Provider>,
  );
  const editor = () => screen.getByRole('textbox', { name: 'Cookie' }) as HTMLTextAreaElement;
  return { store, editor };
}

describe('cookie editor', () => {
  test('a chip opens the stored cookie, also after a refused edit and after typing without saving', async () => {
    const { store, editor } = setup();
    const jarBefore = store.getState().cookieJar.jarJSON;
    const chip = screen.getByRole('button', { name: 'sid' });
    await userEvent.click(chip);
    expect(screen.getByRole('group', { name: 'Edit cookie: sid' })).toBeTruthy();
    expect(editor().value).toBe('sid=abc; Path=/; HttpOnly');

    await userEvent.clear(editor());
    await userEvent.type(editor(), '=nothing');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert').textContent).toBe('This is not a valid cookie.');
    expect(store.getState().cookieJar.jarJSON).toEqual(jarBefore);

    await userEvent.click(chip);
    expect(editor().value).toBe('sid=abc; Path=/; HttpOnly');
    expect(screen.queryByRole('alert')).toBeNull();

    await userEvent.type(editor(), '; Secure');
    await userEvent.click(chip);
    expect(editor().value).toBe('sid=abc; Path=/; HttpOnly');
  });
});
