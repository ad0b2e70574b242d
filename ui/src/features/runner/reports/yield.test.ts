// @vitest-environment jsdom
import { expect, it } from 'vitest';
import { yieldToLoop } from './base64';

it('in the page, yields resume in order without a timer', async () => {
  const order: number[] = [];
  let timerRan = false;
  setTimeout(() => (timerRan = true), 50);
  await Promise.all([1, 2, 3].map((n) => yieldToLoop().then(() => order.push(n))));
  for (let i = 0; i < 20; i++) await yieldToLoop();
  expect(order).toEqual([1, 2, 3]);
  expect(timerRan).toBe(false);
});
