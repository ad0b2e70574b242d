// Kept for the callers that predate the shared notice channel; everything goes through it.
import { postNotice, subscribeToasts, type ToastEvent, type ToastKind } from '../../components/toast';

export { subscribeToasts, type ToastEvent, type ToastKind };

export const toast = {
  success: (text: string, ms?: number) => postNotice('success', text, ms),
  error: (text: string, ms?: number) => postNotice('error', text, ms),
};
