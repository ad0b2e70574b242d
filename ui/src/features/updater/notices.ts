// The update check's one notice, kept under a fixed id so that each step replaces the last.
import { toast } from 'sonner';
import { CHECK_NOTICE_ID } from './constants';

export interface CheckNotices {
  loading(text: string): void;
  success(text: string, ms: number): void;
  error(text: string, ms: number): void;
  dismiss(): void;
}

export const sonnerNotices: CheckNotices = {
  loading: (text) => void toast.loading(text, { id: CHECK_NOTICE_ID }),
  success: (text, ms) => void toast.success(text, { id: CHECK_NOTICE_ID, duration: ms }),
  error: (text, ms) => void toast.error(text, { id: CHECK_NOTICE_ID, duration: ms }),
  dismiss: () => void toast.dismiss(CHECK_NOTICE_ID),
};
