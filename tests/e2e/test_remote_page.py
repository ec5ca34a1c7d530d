#!/usr/bin/python3
"""End-to-end: the HTTP control's page in a real browser, Debian's Chromium
headless, against the real program with three coloured sites. The token
entered once and kept for the tab, never in an address; three site rows; a
screenshot that loaded and shows the shown site's colour; Next pressed and
the shown site changing on the page. Pictures of the page at a phone's and
a desk's width are kept for a person to look at (TC_PAGE_SHOTS, or
remote-page-shots in the working folder)."""
import os
import unittest

from chromium import Chromium
from desktop import wait_for
from remote import COLOURS, TOKEN, RemoteProgram, near

SHOTS = os.environ.get("TC_PAGE_SHOTS", os.path.join(os.getcwd(), "remote-page-shots"))
# Width, height, scale, mobile.
PHONE = (390, 844, 3, True)
DESK = (1280, 800, 1, False)


class RemotePage(RemoteProgram):
    def setUp(self):
        super().setUp()
        self.browser = Chromium()
        self.addCleanup(self.browser.close)

    def page_state(self):
        return self.browser.evaluate("""(() => {
            const rows = [...document.querySelectorAll('.site')];
            const img = document.querySelector('img.picture');
            return {rows: rows.length, shown: rows.filter(r => r.classList.contains('shown')).map(r => r.dataset.site),
                    titles: rows.map(r => r.querySelector('.title').textContent),
                    picture: img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null,
                    login: !document.getElementById('login').hidden};
        })()""")

    def picture_centre(self):
        """The centre colour of the screenshot the page shows, read from the image itself
        through a canvas (the page's policy lets it fetch nothing but its own server)."""
        return tuple(self.browser.evaluate("""(() => {
            const img = document.querySelector('img.picture');
            const canvas = document.createElement('canvas');
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            const context = canvas.getContext('2d');
            context.drawImage(img, 0, 0);
            return [...context.getImageData(img.naturalWidth >> 1, img.naturalHeight >> 1, 1, 1).data.slice(0, 3)];
        })()"""))

    def keep_picture(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        self.browser.save_picture(os.path.join(SHOTS, name + ".png"))

    def test_the_token_once_three_sites_a_picture_and_next_at_phone_and_desk_width(self):
        self.start_remote()
        self.all_loaded()
        url = "http://127.0.0.1:%d/" % self.port
        self.browser.open_tab(*PHONE)
        self.browser.navigate(url)
        self.assertTrue(self.page_state()["login"])
        self.keep_picture("phone-token")

        self.browser.click("#token")
        self.browser.type_text(TOKEN)
        self.browser.press_enter()
        state = wait_for(lambda: (lambda s: s if s["rows"] == 3 and s["picture"] else None)(self.page_state()), 20)
        self.assertTrue(state, self.page_state())
        self.assertEqual(state["titles"], ["Red", "Green", "Blue"])
        self.assertEqual(state["shown"], ["1"])
        self.assertTrue(near(self.picture_centre(), COLOURS["red"]), self.picture_centre())
        self.keep_picture("phone-red")

        self.browser.click("section[data-screen='1'] .controls button.main")  # Next
        self.assertTrue(wait_for(lambda: self.page_state()["shown"] == ["2"], 15), self.page_state())
        self.assertTrue(wait_for(lambda: near(self.picture_centre(), COLOURS["green"]), 15), self.picture_centre())
        self.assertEqual([s["site"] for s in self.status() if s["shown"]], [2])
        self.keep_picture("phone-green")

        # The token stays with the tab: a reload asks for nothing.
        self.browser.navigate(url)
        self.assertTrue(wait_for(lambda: self.page_state()["rows"] == 3, 15), self.page_state())
        self.assertFalse(self.page_state()["login"])
        self.assertEqual(self.browser.evaluate("sessionStorage.getItem('tabcarousel.token')"), TOKEN)

        self.browser.size(*DESK)
        self.browser.click("li.site[data-site='3'] button")  # Show
        self.assertTrue(wait_for(lambda: self.page_state()["shown"] == ["3"], 15), self.page_state())
        self.assertTrue(wait_for(lambda: near(self.picture_centre(), COLOURS["blue"]), 15), self.picture_centre())
        self.keep_picture("desk-blue")

        requested = self.browser.requested()
        self.assertTrue(any("/api/screenshot.png" in address for address in requested), requested)
        for address in requested:
            self.assertNotIn(TOKEN, address)
        self.assertNotIn(TOKEN, self.browser.evaluate("location.href + document.cookie + localStorage.length"))

    def test_a_wrong_token_is_asked_for_again(self):
        self.start_remote()
        self.browser.open_tab(*DESK)
        self.browser.navigate("http://127.0.0.1:%d/" % self.port)
        self.browser.click("#token")
        self.browser.type_text("not-the-token-at-all")
        self.browser.press_enter()
        problem = wait_for(lambda: self.browser.evaluate("document.getElementById('loginProblem').textContent"), 15)
        self.assertEqual(problem, "The token was not accepted.")
        self.assertTrue(self.page_state()["login"])
        self.assertIsNone(self.browser.evaluate("sessionStorage.getItem('tabcarousel.token')"))
        self.keep_picture("desk-wrong-token")


if __name__ == "__main__":
    unittest.main(verbosity=2)
