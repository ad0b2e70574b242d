// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { ErrorBoundary } from './ErrorBoundary';

afterEach(cleanup);

let fail = true;
function Flaky() {
  if (fail) throw new Error('tree index missing');
  return <p>sidebar content</p>;
}

describe('ErrorBoundary', () => {
  it('shows what failed, keeps its neighbours, and retries', () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      render(
        <>
          <ErrorBoundary area="Sidebar">
            <Flaky />
          </ErrorBoundary>
          <button>Still here</button>
        </>,
      );
      const alert = screen.getByRole('alert');
      expect(alert.textContent).toContain('Sidebar could not be shown.');
      expect(alert.textContent).toContain('tree index missing');
      expect(screen.getByRole('button', { name: 'Still here' })).toBeTruthy();
      fail = false;
      fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
      expect(screen.getByText('sidebar content')).toBeTruthy();
    } finally {
      quiet.mockRestore();
      fail = true;
    }
  });

  it('offers Close for a dialog that failed', () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      function Host() {
        const [open, setOpen] = useState(true);
        return open ? (
          <ErrorBoundary area="Settings" onClose={() => setOpen(false)}>
            <Flaky />
          </ErrorBoundary>
        ) : (
          <p>closed</p>
        );
      }
      render(<Host />);
      fireEvent.click(screen.getByRole('button', { name: 'Close' }));
      expect(screen.getByText('closed')).toBeTruthy();
    } finally {
      quiet.mockRestore();
    }
  });
});
